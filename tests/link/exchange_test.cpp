// The exchange on the real serial port against the real virtual ECM, at 8192 baud with
// the wire's pace.
#include "link/exchange.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/frame.hpp"
#include "os/clock.hpp"
#include "support/data_packs.hpp"
#include "support/emulator.hpp"
#include "support/program_fixture.hpp"
#include "support/pty.hpp"
#include "support/steady_time.hpp"
#include "support/temp_dir.hpp"
#include "uikit/console.hpp"
#include "uikit/kit.hpp"
#include "uikit/number_text.hpp"

namespace gmecm::link {
namespace {

using test::Bytes;
using test::Hex;
using test::PackChecksum;
using test::TestPack;

TEST(LinkExchange, GoodReplyForEachEcmTypeFillsTheRawSlots) {
  NEED_EMULATOR();
  struct Case {
    const char* ecm;
    float ecm_type;
    std::uint8_t id;
  };
  const Case cases[] = {{"165", 1, 0x80}, {"730", 2, 0xF4}, {"lt1", 3, 0xF4}};
  // The seed rises with each case, so every ECM type gets a different pack and values from one
  // case cannot pass for another's.
  int seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ecm);
    const Bytes pack = TestPack(++seed);
    test::Emulator ecm({"--ecm", c.ecm, "--pack", Hex(pack)});
    test::ProgramFixture b(test::FixtureClock::kReal);
    b.PrepareLink(ecm.path(), c.ecm_type);
    ASSERT_TRUE(OpenPort(b.Exchange())) << b.program.link.PortReport;
    // Slot 64 is the first one past the 63 raw bytes. The marker value shows that storing the pack
    // stops before it.
    b.program.decode.ValueTable[64] = 1234;
    RunExchange(b.Exchange());
    EXPECT_EQ(b.program.link.LinkStatus, kLinkGood);
    EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), pack);
    EXPECT_EQ(b.program.decode.ValueTable[0], 0);
    EXPECT_EQ(b.program.decode.ValueTable[64], 1234) << "computed slots belong to the conversion";
    // Normal mode: the checksum line is all that is drawn.
    const std::string sum = PackChecksum(c.id, pack);
    // The two sums are equal on a good reply. HexText writes no leading zero, so the text can vary
    // in length and is padded to the 16 columns from 65 to 80.
    std::string line = "CkSum:" + sum + "/" + sum + "  ";
    line.resize(16, ' ');
    EXPECT_EQ(b.Row(24).substr(64), line) << b.Dump();
    EXPECT_EQ(b.Row(24).substr(0, 64), std::string(64, ' '));
    for (int row = 1; row <= 25; ++row) {
      if (row == 24) continue;
      EXPECT_EQ(b.Row(row), std::string(80, ' ')) << b.Dump();
    }
    EXPECT_TRUE(b.speaker.events.empty());
    // And again: the port stays usable from one exchange to the next.
    RunExchange(b.Exchange());
    EXPECT_EQ(b.program.link.LinkStatus, kLinkGood);
  }
}

// With verified=false the exchange runs as a link test: it draws the request, the echo and the
// data as they pass, and a good reply brings LinksToGo to 0.
TEST(LinkExchange, LinkTestModeShowsTheBytesAndAnnouncesTheLink) {
  NEED_EMULATOR();
  const Bytes pack = TestPack(7);
  test::Emulator ecm({"--ecm", "730", "--pack", Hex(pack)});
  test::ProgramFixture b(test::FixtureClock::kReal);
  b.PrepareLink(ecm.path(), 2, /*verified=*/false);
  // A scheme of its own, so that the colours can only come from the program's table.
  b.kit.ColourTable[uikit::role::A] = 2;
  b.kit.ColourTable[uikit::role::G] = 5;
  b.kit.ColourTable[uikit::role::J] = 14;
  ASSERT_TRUE(OpenPort(b.Exchange()));
  RunExchange(b.Exchange());
  ASSERT_EQ(b.program.link.LinkStatus, kLinkGood) << b.Dump();
  EXPECT_EQ(b.program.link.LinksToGo, 0);
  EXPECT_EQ(b.Row(19).substr(0, 34), "Sending Request:F4-57-1-0-B4      ");
  // The five echoed request bytes come first and the reply's three header bytes F4, 95, 1 follow
  // on the same line. With its trailing blank the text fills the 46 columns from 35 to 80.
  EXPECT_EQ(b.Row(19).substr(34), "Receiving Echo/Response:F4,57,1,0,B4,F4,95,1, ");
  EXPECT_EQ(b.Row(20).substr(0, 77),
            "63-byte data pack (should stop receiving at byte 64 (C/S) when successful):  ");
  std::string data;
  // Data bytes 1 to 19 are shown, each as its number, a colon and its hex value. The text runs on
  // from row 21 into row 22, so both rows are joined before comparing.
  for (int n = 1; n < 20; ++n)
    data += uikit::NumberText(static_cast<float>(n)) + ":" +
            HexText(pack[static_cast<std::size_t>(n - 1)]) + " ";
  EXPECT_EQ(b.Row(21) + b.Row(22), data + std::string(160 - data.size(), ' ')) << b.Dump();
  const std::string sum = PackChecksum(0xF4, pack);
  EXPECT_EQ(b.Row(24).substr(64, 13), ("CkSum:" + sum + "/" + sum + "  ").substr(0, 13));
  EXPECT_EQ(b.Row(25).substr(39, 21), "LINKED OK            ");
  // A cell's colour is the foreground plus 16 times the background: white on colour 5 is 15 + 16 *
  // 5 = 95. The ordinary colours checked further down give 14 + 16 * 2 = 46.
  const int linked_colours = 15 + 16 * b.kit.ColourTable[uikit::role::G];
  EXPECT_EQ(b.screen.ReadCell(25, 40, 1), linked_colours);
  EXPECT_EQ(b.screen.ReadCell(25, 60, 1), linked_colours);
  // The checksum line comes after the colours went back.
  EXPECT_EQ(b.screen.ReadCell(24, 65, 1),
            b.kit.ColourTable[uikit::role::J] + 16 * b.kit.ColourTable[uikit::role::A]);
  ASSERT_EQ(b.speaker.events.size(), 2u);
  EXPECT_EQ(b.speaker.events[0].hz, 1200);
  EXPECT_EQ(b.speaker.events[0].ticks, 5);
  EXPECT_EQ(b.speaker.events[1].hz, 1400);
  EXPECT_EQ(b.speaker.events[1].ticks, 5);
  EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), pack);
}

// A fault written as n/2 hits every second reply, so the middle exchange of three fails and the
// third proves that nothing of the damaged reply is left to spoil the next one.
TEST(LinkExchange, FaultsFailWithTheirStatusAndTheNextExchangeRecovers) {
  NEED_EMULATOR();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    float ecm_type;
    std::vector<float> statuses;  // of the exchanges in turn
  };
  // Where a reply breaks off decides the status: after one byte it is still in the header, status
  // 1, and after three the data is missing, status 2. A whole reply is 3 + 63 + 1 = 67 bytes, so
  // 68 stray bytes outnumber it, and the exchange then completes with a wrong checksum, status 3,
  // where 3 stray bytes are passed over.
  const Case cases[] = {
      {"wrong checksum", {"--bad-checksum", "2"}, 2, {0, 3, 0}},
      {"a data byte left out", {"--drop-byte", "30/2"}, 2, {0, 2, 0}},
      {"reply ends after its header", {"--truncate", "3/2"}, 2, {0, 2, 0}},
      {"reply ends in its header", {"--truncate", "1/2"}, 2, {0, 1, 0}},
      {"noise before the reply is passed over", {"--stray-bytes", "3/2"}, 2, {0, 0, 0}},
      {"ECM 165 gets stray bytes too", {"--ecm", "165", "--stray-bytes", "2/2"}, 1, {0, 0, 0}},
      {"a stray byte before every reply", {"--ecm", "lt1", "--stray-bytes", "1"}, 3, {0, 0, 0}},
      {"more noise than a reply", {"--stray-bytes", "68/2"}, 2, {0, 3, 0}},
      {"ECM that never answers", {"--silent"}, 2, {1}},
      {"no echo: the reply is taken for the echo", {"--no-echo"}, 2, {1}},
      {"request of another ECM type", {"--ecm", "165"}, 2, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes pack = TestPack(3);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--pack", Hex(pack)});
    test::Emulator ecm(args);
    test::ProgramFixture b(test::FixtureClock::kReal);
    b.PrepareLink(ecm.path(), c.ecm_type);
    ASSERT_TRUE(OpenPort(b.Exchange()));
    for (std::size_t i = 0; i < c.statuses.size(); ++i) {
      SCOPED_TRACE("exchange " + std::to_string(i + 1));
      // The table is filled with sevens before every exchange, so an untouched table can be told
      // from a written one, and a good result cannot be left over from the exchange before.
      b.program.decode.ValueTable.fill(7);
      RunExchange(b.Exchange());
      EXPECT_EQ(b.program.link.LinkStatus, c.statuses[i]);
      // Both time-outs must leave the table and row 24 as they were. A checksum mismatch is found
      // after the data has been stored, so there the table does change.
      if (c.statuses[i] == kEchoTimeOut || c.statuses[i] == kDataTimeOut) {
        EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), Bytes(63, 7))
            << "a time-out leaves the value table alone";
        EXPECT_EQ(b.Row(24), std::string(80, ' ')) << "no checksum line after a time-out";
      } else if (c.statuses[i] == kChecksumMismatch) {
        EXPECT_NE(test::RawBytes(b.program.decode.ValueTable), Bytes(63, 7))
            << "a completed exchange fills the slots";
      } else {
        EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), pack);
      }
      // The wait counter must be back at 0 however the exchange ended, and the port must stay
      // open, since a fault in a reply is no reason to reopen it.
      EXPECT_EQ(b.program.link.WaitCounter, 0);
      EXPECT_TRUE(b.program.link.port.IsOpen()) << b.program.link.PortReport;
      // A checksum line from this exchange would otherwise still stand on row 24 when the next one
      // is checked for a blank row.
      b.screen.ClearScreen();
    }
  }
}

// The real clock, but from a moment the test chooses its readings run `jump` ahead: the
// process did not get the processor for that long while its sleep was due to end.
class StarvedClock final : public os::Clock {
 public:
  os::LocalTime Now() const override { return real_.Now(); }
  std::int64_t MonotonicMicros() const override {
    const std::int64_t now = real_.MonotonicMicros();
    return now + (now >= starve_at_ ? jump_ : base_);
  }
  void Sleep(std::int64_t micros) override { real_.Sleep(micros); }
  std::int64_t FirstDay() const override { return real_.FirstDay(); }
  // `after` microseconds from now, the clock jumps `jump` ahead (on top of earlier jumps).
  void StarveAfter(std::int64_t after, std::int64_t jump) {
    base_ += jump_;
    jump_ = base_ + jump;
    starve_at_ = real_.MonotonicMicros() + after;
  }

 private:
  os::SystemClock real_;
  std::int64_t base_ = 0;
  std::int64_t jump_ = 0;
  std::int64_t starve_at_ = 0;
};

// On a busy board the program may wake long after its sleep was due, with the reply still
// in the kernel's hands: that time is not the ECM's silence. An ECM slow to answer (0.3 s
// after the echo, well inside the 0.6 s a reply may take) while the process is away for
// 0.4 s of it is read, not timed out.
TEST(LinkExchange, TimeTheProcessDidNotGetIsNoTimeOut) {
  NEED_EMULATOR();
  struct Case {
    std::vector<std::string> args;
    float ecm_type;
  };
  const Case cases[] = {{{"--ecm", "730", "--turnaround-ms", "300"}, 2},
                        {{"--ecm", "lt1", "--chatter", "10", "--turnaround-ms", "300"}, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Bytes pack = TestPack(5);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--pack", Hex(pack)});
    test::Emulator ecm(args);
    test::ProgramFixture b(test::FixtureClock::kReal);
    b.PrepareLink(ecm.path(), c.ecm_type);
    StarvedClock clock;
    uikit::Kit kit(b.screen, b.keyboard, clock, b.speaker);
    LinkContext exchange{kit, b.program.settings, b.program.link, b.program.decode.ValueTable, {}};
    ASSERT_TRUE(OpenPort(exchange)) << b.program.link.PortReport;
    RunExchange(exchange);  // the line quieted, where it talks
    ASSERT_EQ(b.program.link.LinkStatus, kLinkGood);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("exchange " + std::to_string(i + 1));
      b.program.decode.ValueTable.fill(7);
      // 150 ms on, the echo in and the ECM still to answer, the process "wakes" 0.4 s late.
      clock.StarveAfter(150'000, 400'000);
      RunExchange(exchange);
      EXPECT_EQ(b.program.link.LinkStatus, kLinkGood);
      EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), pack);
    }
  }
}

// Callers must look at LinkStatus before using the table: after a mismatch it holds the new bytes,
// here the undamaged pack, because the fault alters the checksum byte alone.
TEST(LinkExchange, ABadChecksumStillFillsTheSlotsAndShowsBothSums) {
  NEED_EMULATOR();
  const Bytes pack = TestPack(5);
  test::Emulator ecm({"--bad-checksum", "1", "--pack", Hex(pack)});
  test::ProgramFixture b(test::FixtureClock::kReal);
  b.PrepareLink(ecm.path(), 2);
  ASSERT_TRUE(OpenPort(b.Exchange()));
  RunExchange(b.Exchange());
  EXPECT_EQ(b.program.link.LinkStatus, kChecksumMismatch);
  EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), pack);
  long sum = 0xF4 + 0x95 + 0x01;
  for (std::uint8_t v : pack) sum += v;
  // The checksum is what brings the sum to a multiple of 256. The outer remainder turns 256 into 0
  // when the sum already is one. The header alone adds up to 394, which leaves 138, so with all
  // data bytes 0 the checksum would be 118, or 76 in hex.
  const long good = (256 - sum % 256) % 256;
  // The computed sum stands before the slash and the received one after it. The emulator's damaged
  // checksum is one higher than the right one.
  const std::string line = "CkSum:" + HexText(good) + "/" + HexText((good + 1) % 256) + "  ";
  EXPECT_EQ(b.Row(24).substr(64, line.size()), line) << b.Dump();
  EXPECT_EQ(b.Row(25), std::string(80, ' ')) << "normal mode shows no verdict";
}

// The bytes of the virtual ECM's chatter that wait on the line for `port`: at least a frame
// of it (the longest is 8 bytes); false when none came within a few seconds.
bool ChatterWaits(serial::SerialPort& port) {
  return test::WaitUntil([&] { return test::BytesQueued(port.Descriptor()) >= 8; }, 3000);
}

TEST(LinkExchange, ChatterIsQuietedBeforeALinkTestExchange) {
  NEED_EMULATOR();
  // '93 LT1 idle chatter waits in the buffer: it is thrown away, mode 8 quiets the line and
  // the first exchange links, reading nothing but its own echo and reply.
  const Bytes pack = TestPack(2);
  test::Emulator ecm({"--ecm", "lt1", "--chatter", "80", "--chatter-resume", "150", "--verbose",
                      "--pack", Hex(pack)});
  test::ProgramFixture b(test::FixtureClock::kReal);
  b.PrepareLink(ecm.path(), 3, /*verified=*/false);
  ASSERT_TRUE(OpenPort(b.Exchange()));
  ASSERT_TRUE(ChatterWaits(b.program.link.port)) << ecm.ErrorOutput();
  RunExchange(b.Exchange());
  EXPECT_EQ(b.program.link.LinkStatus, kLinkGood) << b.Dump();
  EXPECT_EQ(b.program.link.ReplyBytes, 5 + 3 + 63 + 1) << "the echo and the reply alone";
  EXPECT_EQ(b.Row(19).substr(34, 28), "Receiving Echo/Response:F4,5") << b.Dump();
  EXPECT_EQ(b.Row(25).substr(39, 21), "LINKED OK            ");
  EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), pack);
  EXPECT_EQ(b.program.link.LinksToGo, 0);
  EXPECT_TRUE(b.program.link.BusQuiet);
  EXPECT_EQ(ecm.Requests(), (std::vector<std::string>{"F4 56 08 AE", "F4 57 01 00 B4"}))
      << ecm.ErrorOutput();

  // The others talk again by themselves while the line counts as quiet, and their frames
  // wait in the buffer: thrown away before the next request, they say the line must be
  // quieted again, and that exchange too reads its own echo and reply alone.
  ASSERT_TRUE(ChatterWaits(b.program.link.port)) << ecm.ErrorOutput();
  b.program.decode.ValueTable.fill(7);
  RunExchange(b.Exchange());
  EXPECT_EQ(b.program.link.LinkStatus, kLinkGood) << b.Dump();
  EXPECT_EQ(b.program.link.ReplyBytes, 5 + 3 + 63 + 1) << "the echo and the reply alone";
  EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), pack);
  EXPECT_EQ(ecm.Requests(), (std::vector<std::string>{"F4 56 08 AE", "F4 57 01 00 B4",
                                                      "F4 56 08 AE", "F4 57 01 00 B4"}))
      << ecm.ErrorOutput();
  // Leaving lets the others talk again, once.
  ClosePort(b.program.link);
  ASSERT_TRUE(ecm.WaitForLogLine("request: F4 56 09 AD")) << ecm.ErrorOutput();
  EXPECT_EQ(ecm.RequestCount("F4 56 09 AD"), 1) << ecm.ErrorOutput();
  EXPECT_FALSE(b.program.link.BusQuiet);
}

TEST(LinkExchange, TheLt1ReadsEveryReplyOnAChattyLine) {
  NEED_EMULATOR();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int pause_ms;    // between exchanges
    int min_quiets;  // mode 8 requests at least
  };
  const Case cases[] = {
      {"chatter every 10 ms", {"--chatter", "10"}, 0, 1},
      {"chatter every 20 ms, slow polls", {"--chatter", "20"}, 100, 1},
      {"chatter that resumes by itself", {"--chatter", "10", "--chatter-resume", "60"}, 150, 10},
      {"and a stray byte before every reply", {"--chatter", "10", "--stray-bytes", "1"}, 30, 1},
  };
  constexpr int kGoodExchanges = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes pack = TestPack(5);
    std::vector<std::string> args = {"--ecm", "lt1", "--verbose", "--pack", Hex(pack)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    test::Emulator ecm(args);
    test::ProgramFixture b(test::FixtureClock::kReal);
    b.PrepareLink(ecm.path(), 3);
    ASSERT_TRUE(OpenPort(b.Exchange()));
    ASSERT_TRUE(ChatterWaits(b.program.link.port)) << ecm.ErrorOutput();
    const bool resumes = c.min_quiets > 1;
    // Every exchange links, but for those a busy machine may bring: a reply that reached
    // the program after its time-out (a time-out, which leaves the values alone); a reply to
    // a request the virtual ECM read twice, which runs into the next exchange; and on a line
    // whose chatter resumes by itself, chatter that came back during the exchange, after its
    // mode 8. Such a collision only ever fails the exchange, and the next one links again.
    int good = 0;
    for (int i = 0; good < kGoodExchanges && i < 3 * kGoodExchanges; ++i) {
      SCOPED_TRACE("exchange " + std::to_string(i + 1));
      const std::size_t log_before = ecm.ErrorOutput().size();
      b.program.decode.ValueTable.fill(7);
      RunExchange(b.Exchange());
      const float status = b.program.link.LinkStatus;
      const std::string log = ecm.ErrorOutput();
      if (status == kLinkGood) {
        ++good;
        EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), pack);
      } else if (status == kEchoTimeOut || status == kDataTimeOut) {
        EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), Bytes(63, 7)) << log;
      } else {
        // (a request the virtual ECM read twice: its second reply runs into this exchange)
        const bool unasked = ecm.RequestCount("F4 57 01 00 B4") > i + 1;
        ASSERT_TRUE(unasked ||
                    (resumes && log.find("chatter resumes", log_before) != std::string::npos))
            << "status " << status << "\n"
            << log;
      }
      usleep(static_cast<useconds_t>(c.pause_ms) * 1000);
      // The pause lets the chatter resume: it is on the line before the next exchange.
      if (resumes) {
        ASSERT_TRUE(ChatterWaits(b.program.link.port)) << ecm.ErrorOutput();
      }
    }
    EXPECT_EQ(good, kGoodExchanges) << ecm.ErrorOutput();
    EXPECT_GE(ecm.RequestCount("F4 56 08 AE"), c.min_quiets) << ecm.ErrorOutput();
  }
}

TEST(LinkExchange, TheEcm730NeverSendsMode8) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "730", "--verbose"});
  test::ProgramFixture b(test::FixtureClock::kReal);
  b.PrepareLink(ecm.path(), 2);
  ASSERT_TRUE(OpenPort(b.Exchange()));
  for (int i = 0; i < 3; ++i) RunExchange(b.Exchange());
  EXPECT_EQ(b.program.link.LinkStatus, kLinkGood);
  ClosePort(b.program.link);
  EXPECT_EQ(ecm.Requests(), std::vector<std::string>(3, "F4 57 01 00 B4")) << ecm.ErrorOutput();
}

TEST(LinkExchange, TheEcm730QuietsTheCorvettesCcmOnceItTalks) {
  NEED_EMULATOR();
  // The CCM's frames (its poll, its 40-byte message) on a 730 line: once they come unasked,
  // mode 8 goes to the CCM as on the LT1 to the ECM, every reply is read, and leaving lets
  // the CCM talk again.
  for (const char* every : {"10", "40"}) {
    SCOPED_TRACE(std::string("chatter every ") + every + " ms");
    const Bytes pack = TestPack(6);
    test::Emulator ecm({"--ecm", "730", "--chatter", every, "--verbose", "--pack", Hex(pack)});
    test::ProgramFixture b(test::FixtureClock::kReal);
    b.PrepareLink(ecm.path(), 2);
    ASSERT_TRUE(OpenPort(b.Exchange()));
    ASSERT_TRUE(ChatterWaits(b.program.link.port)) << ecm.ErrorOutput();
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE("exchange " + std::to_string(i + 1));
      b.program.decode.ValueTable.fill(7);
      RunExchange(b.Exchange());
      ASSERT_EQ(b.program.link.LinkStatus, kLinkGood) << ecm.ErrorOutput();
      EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), pack);
    }
    EXPECT_EQ(ecm.RequestCount("F1 56 08 B1"), 1) << ecm.ErrorOutput();
    EXPECT_EQ(ecm.RequestCount("F4 56 08"), 0) << "the ECM 730 has no mode 8";
    EXPECT_EQ(b.program.link.Signs.Chatter(), ChatterKind::kCcm);
    ClosePort(b.program.link);
    ASSERT_TRUE(ecm.WaitForLogLine("request: F1 56 09 B0")) << ecm.ErrorOutput();
  }
}

TEST(LinkExchange, A160BaudEcm165IsToldFromASilentOne) {
  NEED_EMULATOR();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool slow;
  };
  const Case cases[] = {
      {"160 baud", {"--ecm", "165", "--160-baud"}, true},
      {"echo alone", {"--ecm", "165", "--silent"}, false},
      {"a 730 with chatter, asked as a 165", {"--ecm", "730", "--chatter", "10"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Emulator ecm(c.args);
    test::ProgramFixture b(test::FixtureClock::kReal);
    b.PrepareLink(ecm.path(), 1, /*verified=*/false);
    ASSERT_TRUE(OpenPort(b.Exchange()));
    for (int i = 0; i < 2 && !b.program.link.Signs.SlowStream(); ++i) RunExchange(b.Exchange());
    EXPECT_NE(b.program.link.LinkStatus, kLinkGood);
    EXPECT_EQ(b.program.link.Signs.SlowStream(), c.slow);
  }
}

TEST(LinkExchange, ChatterBeforeANormalExchangeIsPassedOver) {
  NEED_EMULATOR();
  const Bytes pack = TestPack(8);
  test::Emulator ecm({"--ecm", "lt1", "--chatter", "80", "--pack", Hex(pack)});
  test::ProgramFixture b(test::FixtureClock::kReal);
  b.PrepareLink(ecm.path(), 3);
  ASSERT_TRUE(OpenPort(b.Exchange()));
  ASSERT_TRUE(ChatterWaits(b.program.link.port));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("exchange " + std::to_string(i + 1));
    b.program.decode.ValueTable.fill(7);
    RunExchange(b.Exchange());
    EXPECT_EQ(b.program.link.LinkStatus, kLinkGood);
    EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), pack);
  }
}

TEST(LinkExchange, KeysPressedDuringTheExchangeReachPollKeys) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "730"});
  test::ProgramFixture b(test::FixtureClock::kReal);
  b.PrepareLink(ecm.path(), 2);
  ASSERT_TRUE(OpenPort(b.Exchange()));
  // Both keys are queued before the exchange starts. They must be handed on while it runs, in the
  // order pressed, and must not disturb the reply.
  b.input.RealTimeKey("4");
  b.input.RealTimeKey("L");
  RunExchange(b.Exchange());
  EXPECT_EQ(b.program.link.LinkStatus, kLinkGood);
  EXPECT_EQ(b.polled_keys, (std::vector<std::string>{"4", "L"}));
}

// EcmMode 1 is offline. RunExchange, DrainOneByte and ReopenPort must each return without opening
// the port; an attempt on this missing device would leave a text in PortReport.
TEST(LinkExchange, OfflineSendsNothingAndTouchesNothing) {
  // No device at all: offline must not even look for one.
  test::ProgramFixture b(test::FixtureClock::kReal);
  b.PrepareLink("/nonexistent/ttyUSB0", 2, /*verified=*/false);
  b.program.settings.EcmMode = 1;
  b.program.decode.ValueTable.fill(9);
  // A failure status left from an earlier exchange must be replaced by kLinkGood, so that offline
  // does not look like a broken link.
  b.program.link.LinkStatus = 3;
  RunExchange(b.Exchange());
  DrainOneByte(b.Exchange());
  ReopenPort(b.Exchange());
  EXPECT_EQ(b.program.link.LinkStatus, kLinkGood);
  EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), Bytes(63, 9));
  EXPECT_FALSE(b.program.link.port.IsOpen());
  EXPECT_EQ(b.program.link.PortReport, "");
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(b.Row(row), std::string(80, ' ')) << b.Dump();
}

TEST(LinkExchange, AnEcmTypeWithoutProfileSendsNothingAndSaysSoOnRow23) {
  NEED_EMULATOR();
  const Bytes pack = TestPack(5);
  test::Emulator ecm({"--ecm", "730", "--pack", Hex(pack), "--verbose"});
  test::ProgramFixture b(test::FixtureClock::kReal);
  b.PrepareLink(ecm.path(), 4, /*verified=*/false);
  ASSERT_TRUE(OpenPort(b.Exchange())) << b.program.link.PortReport;
  b.program.decode.ValueTable.fill(9);
  RunExchange(b.Exchange());
  EXPECT_EQ(b.program.link.LinkStatus, kEchoTimeOut);
  EXPECT_EQ(b.program.link.PortReport,
            "The ECM type 4 in the settings is not one the program knows; nothing is sent");
  std::string shown = b.program.link.PortReport;
  shown.resize(79, ' ');
  EXPECT_EQ(b.Row(23).substr(0, 79), shown) << b.Dump();
  for (int row = 1; row <= 25; ++row) {
    if (row == 23) continue;
    EXPECT_EQ(b.Row(row), std::string(80, ' ')) << b.Dump();
  }
  EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), Bytes(63, 9));
  // Nothing went out: once the type is known, the next request is the emulator's first and
  // its reply is read cleanly.
  b.program.settings.EcmType = 2;
  RunExchange(b.Exchange());
  EXPECT_EQ(b.program.link.LinkStatus, kLinkGood) << b.Dump();
  EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), pack);
  EXPECT_EQ(ecm.Requests(), std::vector<std::string>{"F4 57 01 00 B4"}) << ecm.ErrorOutput();
}

// The rows a report takes on the link-test screen, ending at row 23, trimmed.
std::vector<std::string> ReportRows(const test::ProgramFixture& b, int first_row) {
  std::vector<std::string> rows;
  for (int row = first_row; row <= 23; ++row) {
    std::string text = b.Row(row);
    // On a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, so the whole text
    // is erased and the row becomes an empty string.
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

// No emulator is needed, since each device here is missing or is not a serial port. A failed
// OpenPort must leave the port closed, the full reason in PortReport and the same text wrapped on
// the screen.
TEST(LinkExchange, APortThatCannotBeOpenedIsReportedOnTheLinkTestScreen) {
  const std::string missing = "/dev/ttyUSB97";
  // A by-id name is long: the reason comes after it, on the rows below.
  const std::string by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  struct Case {
    std::string device;
    float com_port;
    std::string report;
    std::vector<std::string> rows;  // from row 24 - rows.size() to row 23
  };
  const std::string no_device =
      "COM1: there is no device " + missing + ": is the adapter plugged in?";
  // Reports are laid out so that they end on row 23: one line stands there alone, and three lines
  // start at row 21. The last case keeps /dev/null as the device, so its message shows that the
  // COM number is checked first.
  const Case cases[] = {
      {missing, 1, no_device, {no_device}},
      {by_id,
       1,
       "COM1: there is no device " + by_id + ": is the adapter plugged in?",
       {"COM1: there is no device", by_id + ": is the adapter", "plugged in?"}},
      {"/dev/null",
       1,
       "COM1: /dev/null is not a serial port",
       {"COM1: /dev/null is not a serial port"}},
      {"/dev/null",
       5,
       "COM5 does not exist: choose COM port 1 to 4 in the settings",
       {"COM5 does not exist: choose COM port 1 to 4 in the settings"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    test::ProgramFixture b(test::FixtureClock::kReal);
    b.PrepareLink(c.device, 2, /*verified=*/false);
    b.program.settings.ComPort = c.com_port;
    EXPECT_FALSE(OpenPort(b.Exchange()));
    EXPECT_FALSE(b.program.link.port.IsOpen());
    EXPECT_EQ(b.program.link.PortReport, c.report);
    // For example, three rows give 24 - 3 = 21. Everything above that row must stay blank.
    const int first_row = 24 - static_cast<int>(c.rows.size());
    EXPECT_EQ(ReportRows(b, first_row), c.rows) << b.Dump();
    for (int row = 1; row < first_row; ++row)
      EXPECT_EQ(b.Row(row), std::string(80, ' ')) << b.Dump();
  }
  // A long report that gives way to a short one leaves nothing of itself behind.
  test::ProgramFixture b(test::FixtureClock::kReal);
  // The long report fills rows 21 to 23 and the next one needs row 23 alone, so rows 21 and 22
  // must be blanked when it is drawn.
  b.PrepareLink(by_id, 2, /*verified=*/false);
  EXPECT_FALSE(OpenPort(b.Exchange()));
  b.program.link.ComDevices[0] = "/dev/null";
  EXPECT_FALSE(OpenPort(b.Exchange()));
  EXPECT_EQ(ReportRows(b, 21),
            (std::vector<std::string>{"", "", "COM1: /dev/null is not a serial port"}))
      << b.Dump();
  b.screen.ClearScreen();
  // Exchanges without a port time out like a silent ECM, and keep telling why.
  b.program.link.ComDevices[0] = missing;
  // The result is not checked because this open is bound to fail; it is here to set the report
  // that the exchange must show again.
  OpenPort(b.Exchange());
  RunExchange(b.Exchange());
  EXPECT_EQ(b.program.link.LinkStatus, kEchoTimeOut);
  EXPECT_EQ(b.Row(23).substr(0, 30), "COM1: there is no device " + missing.substr(0, 5));
}

// DeviceForComPort is tried on a bare LinkState with its device roots moved into a temporary
// directory, so adapters can come and go as plain files without touching the machine's real
// devices.
TEST(LinkExchange, ALateAdapterIsFoundAndAVanishedOneIsAwaitedByName) {
  test::TempDir dir;
  LinkState link;
  link.DeviceRoots = {dir / "dev", dir / "sys"};
  std::filesystem::create_directories(link.DeviceRoots.dev);
  const auto make = [&](const char* name) { test::WriteBytes(link.DeviceRoots.dev / name, {}); };
  const std::string usb0 = (link.DeviceRoots.dev / "ttyUSB0").string();
  const std::string usb1 = (link.DeviceRoots.dev / "ttyUSB1").string();
  EXPECT_EQ(DeviceForComPort(link, 1), "") << "nothing plugged in yet";
  make("ttyUSB1");
  // COM1 is the first adapter present, whatever its number, so ttyUSB1 serves while it is alone
  // and gives way once ttyUSB0 exists.
  EXPECT_EQ(DeviceForComPort(link, 1), usb1);
  make("ttyUSB0");
  EXPECT_EQ(DeviceForComPort(link, 1), usb0) << "the list is read at every open";
  // ttyUSB0 was pulled out while in use: the port waits for it, not for ttyUSB1.
  link.AwaitingDevice = true;
  std::filesystem::remove(usb0);
  EXPECT_EQ(DeviceForComPort(link, 1), usb0);
  link.AwaitingDevice = false;
  EXPECT_EQ(DeviceForComPort(link, 1), usb1);
  // A device named on the command line is always that one.
  link.ComDevices[0] = "/dev/ttyACM3";
  EXPECT_EQ(DeviceForComPort(link, 1), "/dev/ttyACM3");
  // Numbers outside COM1 to COM4 give an empty name, which callers must treat as no device.
  EXPECT_EQ(DeviceForComPort(link, 5), "");
}

TEST(LinkExchange, AHangUpIsReportedAndTheLinkComesBackWithTheDevice) {
  NEED_EMULATOR();
  test::TempDir dir;
  const std::string name = (dir / "ecm").string();
  test::Emulator ecm({"--hangup-after", "2", "--reopen-after", "1500", "--link", name});
  test::ProgramFixture b(test::FixtureClock::kReal);
  b.PrepareLink(name, 2, /*verified=*/false);
  ASSERT_TRUE(OpenPort(b.Exchange())) << b.program.link.PortReport;
  for (int i = 0; i < 2; ++i) {
    b.program.link.LinksToGo = 1;
    RunExchange(b.Exchange());
    ASSERT_EQ(b.program.link.LinkStatus, kLinkGood);
  }
  // The device has gone: its far side hung up.
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        pollfd p{b.program.link.port.Descriptor(), 0, 0};
        return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
      },
      3000));
  RunExchange(b.Exchange());
  EXPECT_EQ(b.program.link.LinkStatus, kEchoTimeOut);
  EXPECT_EQ(b.program.link.PortReport,
            "COM1: " + name + " was disconnected: waiting for it to come back");
  std::string shown = b.program.link.PortReport;
  shown.resize(79, ' ');
  EXPECT_EQ(b.Row(23).substr(0, 79), shown) << b.Dump();
  // Each failed exchange tries the same name again; once it is back, the link works.
  float status = -1;
  for (int tries = 0; tries < 10 && status != kLinkGood; ++tries) {
    RunExchange(b.Exchange());
    status = b.program.link.LinkStatus;
    EXPECT_TRUE(status == kLinkGood || status == kEchoTimeOut) << status;
  }
  EXPECT_EQ(status, kLinkGood);
  EXPECT_EQ(b.program.link.PortReport, "");
  EXPECT_EQ(b.Row(23), std::string(80, ' ')) << "the report is cleared once the port works";
  EXPECT_FALSE(ecm.NextPath().empty()) << "the emulator announced its comeback";
}

}  // namespace
}  // namespace gmecm::link
