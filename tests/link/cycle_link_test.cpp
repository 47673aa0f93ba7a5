// The acquisition cycle on the real serial path: the emulator on a pseudo-terminal, the
// real clock, and a page loop that sleeps between turns.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "decode/convert.hpp"
#include "link/acquisition_cycle.hpp"
#include "support/data_packs.hpp"
#include "support/emulator.hpp"
#include "support/headless.hpp"
#include "support/program_fixture.hpp"

namespace gmecm::link {
namespace {

struct FailureCase {
  const char* what;
  std::vector<std::string> fault;  // on every second reply
  float status;
};

// The fixture's settings for an ECM of `type` in ECM mode, paced at `update_time`.
config::Settings OnTheLine(float type, float update_time) {
  config::Settings s = test::FixtureSettings(type, "GM122101.csv");
  s.EcmMode = 0;
  s.UpdateTime = update_time;
  return s;
}

// The program on `page` against the virtual ECM at `device`, with L pressed: the log starts
// at the first good reply.
void StartLogOnTheLine(test::ProgramFixture& f, const config::Settings& s,
                       const std::string& device, float page) {
  f.Start(s);
  f.Connect(device);
  f.program.pages.CurrentPage = page;
  f.input.RealTimeKey("L");
  f.LoopUntil([&] { return logging::IsLogging(f.program.log); });
}

// The program on `page` with its status line against the virtual ECM at `device`, which
// hangs up after a few replies, with L pressed: the log starts at the first good reply.
void StartLogBeforeAnUnplug(test::ProgramFixture& f, const std::string& device, float page = 1) {
  f.Start(OnTheLine(1, 0.05f));
  f.Connect(device);
  f.program.pages.CurrentPage = page;
  ShowStatusLine(f.Cycle());
  f.input.RealTimeKey("L");
  f.LoopUntil([&] { return logging::IsLogging(f.program.log); });
}

TEST(CycleOnTheLink, AFailedExchangeIsCountedAndNeitherConvertedNorLogged) {
  NEED_EMULATOR();
  const FailureCase cases[] = {
      {"the reply stops in the header", {"--truncate", "2/2"}, 1},
      {"the reply stops in the data", {"--truncate", "10/2"}, 2},
      {"a wrong checksum", {"--bad-checksum", "2"}, 3},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--ecm", "730", "--drive"};
    args.insert(args.end(), c.fault.begin(), c.fault.end());
    test::Emulator ecm(args);
    config::Settings s = test::FixtureSettings(2, "GM122101.csv");
    s.EcmMode = 0;
    test::ProgramFixture f(test::FixtureClock::kReal);
    // Reply 1 is good and starts the log.
    StartLogOnTheLine(f, s, ecm.path(), 4);
    ASSERT_TRUE(logging::IsLogging(f.program.log)) << f.Dump();
    ASSERT_EQ(f.program.cycle.GoodPackCount, 1);
    const std::string name = f.program.settings.LogFileName;
    const decode::ValueSlots good = f.program.decode.ValueTable;
    const int records = f.LogRecords(name);

    f.LoopUntil([&] { return f.program.cycle.ExchangeCount == 2; });
    EXPECT_EQ(f.program.cycle.ErrorCount, 1);
    EXPECT_EQ(f.program.cycle.LastLinkError, c.status);
    EXPECT_EQ(f.program.cycle.GoodPackCount, 1);
    for (int slot = 64; slot <= 88; ++slot)
      EXPECT_EQ(f.program.decode.ValueTable[static_cast<unsigned>(slot)],
                good[static_cast<unsigned>(slot)])
          << slot;
    EXPECT_EQ(f.LogRecords(name), records);

    // The next paced cycle simply tries again.
    f.LoopUntil([&] { return f.program.cycle.ExchangeCount == 3; });
    EXPECT_EQ(f.program.cycle.GoodPackCount, 2);
    EXPECT_EQ(f.LogRecords(name), records + 1);
  }
}

TEST(CycleOnTheLink, WithOneReplyInTenDamagedEveryGoodPackAndNoBadOneIsLogged) {
  NEED_EMULATOR();
  test::Emulator ecm(
      {"--ecm", "730", "--drive", "--no-timing", "--turnaround-ms", "0", "--bad-checksum", "10"});
  config::Settings s = test::FixtureSettings(2, "GM122101.csv");
  s.EcmMode = 0;
  s.DiskBufferSize = 10;
  s.LogSize = 1;
  test::ProgramFixture f(test::FixtureClock::kReal);
  StartLogOnTheLine(f, s, ecm.path(), 1);
  ASSERT_TRUE(logging::IsLogging(f.program.log));
  ASSERT_EQ(f.program.cycle.GoodPackCount, 1);
  // Below the settings' range, which the file is read within (and the log's start reads
  // it): every turn exchanges.
  f.program.settings.UpdateTime = 0.001f;
  const std::string name = f.program.settings.LogFileName;
  // (L waits in the script meanwhile, so that the fixture takes the 2000 turns for progress
  // however slow the machine, not for a program waiting on nothing)
  f.input.RealTimeKey("L", [&] { return f.program.cycle.ExchangeCount >= 2000; });
  f.LoopUntil([&] { return !logging::IsLogging(f.program.log); }, 5000);
  ASSERT_FALSE(logging::IsLogging(f.program.log));
  EXPECT_EQ(f.program.cycle.ErrorCount, std::floor(f.program.cycle.ExchangeCount / 10));
  EXPECT_EQ(f.program.cycle.LastLinkError, 3);
  // The start's pack, every good one after it, and the stop's in the closing record.
  EXPECT_EQ(f.LogRecords(name), f.program.cycle.GoodPackCount);
}

// A '93 LT1 in its car: the line carries other modules' frames. Quieted by mode 8 (and
// again whenever the chatter comes back by itself), every exchange is good and every
// good pack is logged.
TEST(CycleOnTheLink, TheLt1LogsEveryGoodPackOnAChattyLine) {
  NEED_EMULATOR();
  struct Case {
    const char* what;
    std::vector<std::string> chatter;
    float update_time;
    int packs;
  };
  const Case cases[] = {
      {"chatter every 10 ms", {"--chatter", "10"}, 0.05f, 30},
      {"chatter that resumes by itself", {"--chatter", "10", "--chatter-resume", "100"}, 0.25f, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--ecm", "lt1", "--drive", "--verbose"};
    args.insert(args.end(), c.chatter.begin(), c.chatter.end());
    test::Emulator ecm(args);
    config::Settings s = test::FixtureSettings(3, "GM122101.csv");
    s.EcmMode = 0;
    s.UpdateTime = c.update_time;
    s.DiskBufferSize = 1;
    test::ProgramFixture f(test::FixtureClock::kReal);
    StartLogOnTheLine(f, s, ecm.path(), 4);
    ASSERT_TRUE(logging::IsLogging(f.program.log)) << f.program.link.PortReport;
    const std::string name = f.program.settings.LogFileName;
    f.input.RealTimeKey(
        "L", [&] { return f.program.cycle.GoodPackCount >= static_cast<float>(c.packs); });
    f.LoopUntil([&] { return !logging::IsLogging(f.program.log); }, 20000);
    ASSERT_FALSE(logging::IsLogging(f.program.log));
    EXPECT_EQ(f.program.cycle.ErrorCount, 0) << ecm.ErrorOutput();
    EXPECT_EQ(f.LogRecords(name), f.program.cycle.GoodPackCount);
    EXPECT_GE(ecm.RequestCount("F4 56 08 AE"), 1) << ecm.ErrorOutput();
  }
}

// The setting is a real: 2.4 is the ECM 730 for the request, the form file, the formulas and
// the banner alike.
TEST(CycleOnTheLink, AnEcmTypeOf2Point4IsTheEcm730Throughout) {
  NEED_EMULATOR();
  const test::Bytes pack = test::TestPack(3);
  test::Emulator ecm({"--ecm", "730", "--pack", test::Hex(pack), "--verbose"});
  config::Settings s = test::FixtureSettings(2.4f, "GM122101.csv");
  s.EcmMode = 0;
  test::ProgramFixture f(test::FixtureClock::kReal);
  f.Start(s);  // throws on any problem, such as a type it does not know
  EXPECT_EQ(f.program.forms.StatusByteCount, 20) << "the ECM 730 form file";
  f.Connect(ecm.path());
  f.LoopUntil([&] { return f.program.cycle.GoodPackCount == 1; });
  ASSERT_EQ(f.program.cycle.GoodPackCount, 1) << f.program.link.PortReport;
  EXPECT_GE(ecm.RequestCount("F4 57 01 00 B4"), 1) << ecm.ErrorOutput();

  // The computed values are the ECM 730 formulas' on the pack's bytes and bits.
  decode::ValueSlots expected = f.program.decode.ValueTable;
  for (int slot = 64; slot <= 88; ++slot) expected[static_cast<unsigned>(slot)] = 0;
  decode::Convert730(expected, f.program.decode.BitTable, f.program.settings);
  for (int slot = 1; slot <= 63; ++slot)
    ASSERT_EQ(f.program.decode.ValueTable[static_cast<unsigned>(slot)],
              pack[static_cast<unsigned>(slot - 1)]);
  for (int slot = 64; slot <= 88; ++slot) {
    if (slot == decode::kHorsepowerValue) continue;
    EXPECT_EQ(f.program.decode.ValueTable[static_cast<unsigned>(slot)],
              expected[static_cast<unsigned>(slot)])
        << "value " << slot;
  }
  ShowStatusLine(f.Cycle());
  EXPECT_EQ(f.Row(1).substr(0, 31), "   -=> Tarvel Software: GM 730 ");
}

TEST(CycleOnTheLink, TheLinkComesBackAfterTheDeviceWentAwayAndReturned) {
  NEED_EMULATOR();
  test::TempDir dir;
  const std::string device = (dir / "ecm").string();
  test::Emulator ecm({"--ecm", "165", "--drive", "--hangup-after", "5", "--reopen-after", "400",
                      "--link", device});
  const config::Settings s = OnTheLine(1, 0.05f);
  test::ProgramFixture f(test::FixtureClock::kReal);
  f.Start(s);
  f.Connect(device);
  f.LoopUntil([&] { return f.program.cycle.GoodPackCount >= 12; }, 2000);
  EXPECT_GE(f.program.cycle.GoodPackCount, 12) << f.program.link.PortReport;
  EXPECT_GE(f.program.cycle.ErrorCount, 1) << "the exchanges failed while it was away";
  EXPECT_TRUE(f.program.link.port.IsOpen());
  EXPECT_EQ(f.program.link.PortReport, "");
}

// On every page where L logs (the trouble code page too), whether a pack came or not.
TEST(CycleOnTheLink, LStopsALogAtOnceWhileTheAdapterIsUnplugged) {
  NEED_EMULATOR();
  for (const float page : {1.0f, 6.0f}) {
    SCOPED_TRACE(page);
    test::TempDir dir;
    const std::string device = (dir / "ecm").string();
    test::Emulator ecm({"--ecm", "165", "--drive", "--hangup-after", "6", "--link", device});
    test::ProgramFixture f(test::FixtureClock::kReal);
    StartLogBeforeAnUnplug(f, device, page);
    ASSERT_TRUE(logging::IsLogging(f.program.log));
    const std::string name = f.program.settings.LogFileName;
    // Unplugged: the exchanges fail, and L is pressed.
    f.input.RealTimeKey("L", [&] { return f.program.cycle.ErrorCount >= 1; });
    f.LoopUntil([&] { return !logging::IsLogging(f.program.log); }, 100);
    ASSERT_FALSE(logging::IsLogging(f.program.log)) << "L waited for a pack";
    EXPECT_EQ(f.Row(25), "Log:OFF" + std::string(73, ' '));
    // The good packs' records, the newest replaced by the closing one, and the empty line.
    EXPECT_EQ(f.LogRecords(name), f.program.cycle.GoodPackCount);
  }
}

// The problems of that stop go where the cycle's other problems go (the plotter and headless
// logging take them), not into a box over whatever the screen shows.
TEST(CycleOnTheLink, ThatStopsProblemsGoWhereTheCyclesProblemsGo) {
  NEED_EMULATOR();
  test::TempDir dir;
  const std::string device = (dir / "ecm").string();
  test::Emulator ecm({"--ecm", "165", "--drive", "--hangup-after", "6", "--link", device});
  test::ProgramFixture f(test::FixtureClock::kReal);
  StartLogBeforeAnUnplug(f, device);
  std::vector<std::string> reported;
  f.Cycle().ReportProblems = [&reported](const std::string& problems) {
    reported.push_back(problems);
  };
  ASSERT_TRUE(logging::IsLogging(f.program.log));
  f.LoopUntil([&] { return f.program.cycle.ErrorCount >= 1; }, 400);
  ASSERT_GE(f.program.cycle.ErrorCount, 1) << "the device went away";
  const std::string name = f.program.settings.LogFileName;
  {
    // The disk is full now: the closing record cannot be written.
    const test::FileSizeLimit full_disk(1);
    f.input.RealTimeKey("L");
    f.LoopUntil([&] { return !logging::IsLogging(f.program.log); }, 100);
  }
  ASSERT_FALSE(logging::IsLogging(f.program.log));
  ASSERT_FALSE(reported.empty()) << "the failed stop was reported";
  EXPECT_NE(reported[0].find(name), std::string::npos) << reported[0];
  EXPECT_FALSE(test::Shows(f.screen, "< Press any key >")) << f.Dump();
}

TEST(CycleOnTheLink, ALostLinkIsShownWithItsTimeUntilPacksComeAgain) {
  NEED_EMULATOR();
  test::TempDir dir;
  const std::string device = (dir / "ecm").string();
  test::Emulator ecm({"--ecm", "165", "--drive", "--hangup-after", "6", "--reopen-after", "1500",
                      "--link", device});
  test::ProgramFixture f(test::FixtureClock::kReal);
  StartLogBeforeAnUnplug(f, device);
  ASSERT_TRUE(logging::IsLogging(f.program.log));
  const std::string log_status = "Log:ON  saving to file : " + f.program.settings.LogFileName;
  const link::CycleState& c = f.program.cycle;

  // One failed exchange is a damaged reply, not yet a lost link.
  f.LoopUntil([&] { return c.ErrorCount >= 1; }, 400);
  ASSERT_EQ(c.ErrorCount, 1) << "the device went away";
  // Row 2 from column 10: the 55 columns of the offline notice.
  EXPECT_EQ(f.Row(2).substr(9, 55), std::string(55, ' ')) << f.Dump();
  // Unplugged: the values on the page are the last good ones, and row 2 says so where
  // offline the offline notice stands; the recording mark is out.
  f.LoopUntil([&] { return c.ErrorCount >= 2; }, 400);
  const std::string notice = LinkLostNotice(c.LinkLostSince);
  EXPECT_EQ(f.Row(2).substr(9, 55), notice + std::string(55 - notice.size(), ' ')) << f.Dump();
  EXPECT_EQ(notice.substr(0, 16), "Link lost since ");
  EXPECT_TRUE(std::regex_match(c.LinkLostSince, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
      << c.LinkLostSince;
  EXPECT_EQ(f.Row(25), log_status + std::string(80 - log_status.size(), ' ')) << f.Dump();
  // A page drawn afresh (a page key, a box) says it again.
  f.screen.ClearScreen();
  ShowStatusLine(f.Cycle());
  EXPECT_EQ(f.Row(2).substr(9, notice.size()), notice);

  // Back: the next good pack takes the notice away, and the log goes on.
  const float good = c.GoodPackCount;
  f.LoopUntil([&] { return c.GoodPackCount >= good + 1; }, 2000);
  ASSERT_GE(c.GoodPackCount, good + 1) << f.program.link.PortReport;
  EXPECT_EQ(f.Row(2).substr(9, 55), std::string(55, ' ')) << f.Dump();
  EXPECT_EQ(f.Row(25).substr(0, log_status.size()), log_status);
  EXPECT_TRUE(logging::IsLogging(f.program.log));
}

TEST(CycleOnTheLink, PacesRealExchangesByUpdateTime) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "165", "--drive"});
  config::Settings s = test::FixtureSettings(1, "GM122101.csv");
  s.EcmMode = 0;
  test::ProgramFixture f(test::FixtureClock::kReal);
  f.Start(s);
  f.Connect(ecm.path());
  const std::int64_t start = f.system_clock.MonotonicMicros();
  f.LoopUntil([&] { return f.program.cycle.GoodPackCount == 8; });
  const double seconds = static_cast<double>(f.system_clock.MonotonicMicros() - start) / 1e6;
  EXPECT_EQ(f.program.cycle.ErrorCount, 0);
  // Eight paced cycles 0.25 s apart, the first 0.25 s after the start.
  EXPECT_GT(seconds, 8 * 0.25 - 0.1);
  EXPECT_LT(seconds, 8 * 0.25 + 1.0);
}

}  // namespace
}  // namespace gmecm::link
