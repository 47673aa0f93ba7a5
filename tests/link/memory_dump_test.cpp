#include "link/memory_dump.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/data_packs.hpp"
#include "support/emulator.hpp"
#include "support/program_fixture.hpp"
#include "support/steady_time.hpp"

namespace gmecm::link {
namespace {

using test::Bytes;

// Covers every 16-bit address, so that a default range ending at 65535 can be checked to its last
// location.
constexpr std::size_t kImageSize = 65536;
// Memory whose neighbouring locations differ, and whose windows differ from each other.
std::uint8_t ImageByte(std::size_t location) {
  // The location / 256 term tells pages apart: location * 7 alone repeats every 256 bytes, and a
  // wrong high address byte would go unnoticed. For example, 0x8000 gives 0 + 128 + 3 = 0x83.
  return static_cast<std::uint8_t>(location * 7 + location / 256 + 3);
}

// The emulator's memory image, the emulator and the program on the real clock.
struct DumpFixture : test::ProgramFixture {
  // The order matters: the image is written before the emulator is given its path, and the
  // emulator exists before the program connects to its port. Extra fault switches go at the end of
  // the emulator's command line.
  DumpFixture(float ecm_type, std::vector<std::string> faults = {})
      : ProgramFixture(test::FixtureClock::kReal) {
    Prepare(Settings(ecm_type));
    Bytes image(kImageSize);
    for (std::size_t a = 0; a < kImageSize; ++a) image[a] = ImageByte(a);
    test::WriteBytes(dir / "image.bin", image);
    std::vector<std::string> args = {"--ecm",         EmulatorType(ecm_type),
                                     "--memory",      (dir / "image.bin").string(),
                                     "--memory-base", "0",
                                     "--verbose"};
    args.insert(args.end(), faults.begin(), faults.end());
    ecm.emplace(args);
    Start();
    Connect(ecm->path());
  }

  // Any type other than 1 and 2 becomes the LT1; the tests here use 3 for it.
  static std::string EmulatorType(float ecm_type) {
    return ecm_type == 1 ? "165" : ecm_type == 2 ? "730" : "lt1";
  }

  static config::Settings Settings(float ecm_type) {
    config::Settings s = test::FixtureSettings(ecm_type, "GM122101.csv");
    // Selects ECM mode. With the fixture's own settings the page only shows its offline message,
    // as the offline test below expects.
    s.EcmMode = 0;
    return s;
  }

  // Types an answer and Enter.
  void Answer(const std::string& text) {
    // Keys arrive one at a time, as from a keyboard, so an answer of four digits is five key
    // events with its Enter. Empty text sends Enter alone and takes the default.
    for (char c : text) input.RealTimeKey(std::string(1, c));
    input.RealTimeKey("\r");
  }
  // Follows the order of the page's prompts: file name, starting location, ending location.
  void Answers(const std::string& file, const std::string& first, const std::string& last) {
    Answer(file);
    Answer(first);
    Answer(last);
  }

  // The requests the emulator received, as hexadecimal lines.
  std::vector<std::string> Requests() { return ecm->Requests(); }
  Bytes File(const std::string& name = "dump.bin") const { return test::ReadBytes(dir / name); }
  static Bytes Image(std::size_t first, std::size_t last) {
    Bytes bytes;
    for (std::size_t a = first; a <= last; ++a) bytes.push_back(ImageByte(a));
    return bytes;
  }
  // The request for the eight locations from `base`, as the emulator logs it.
  static std::string Request(float ecm_type, long base) {
    std::string line;
    for (std::uint8_t b : MemoryRequestFrame(*decode::FindEcmProfile(ecm_type), base)) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02X", b);
      line += (line.empty() ? "" : " ") + std::string(buf);
    }
    return line;
  }

  // Optional because its arguments are only put together in the constructor's body. As a member of
  // the derived class it is destroyed before the ProgramFixture base.
  std::optional<test::Emulator> ecm;
};

std::string Trimmed(std::string row) {
  // A row of blanks becomes empty: find_last_not_of returns npos, and npos + 1 wraps to 0.
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// Keeps the leading zero, as the listing does: location 0 holds 3 and is listed as 03. The request
// echo on row 6 drops it instead.
std::string HexByte(int value) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", value);
  return buf;
}

// A print zone of 14 columns.
std::string Zone(std::string text) {
  text.resize(14, ' ');
  return text;
}

TEST(MemoryDump, Ecm730DefaultsAskForTheWholeEpromAndEscStopsBetweenWindows) {
  NEED_EMULATOR();
  DumpFixture b(2);
  video::TextScreen prompts, first_window;
  b.input.RealTimeKey("\r");
  b.input.RealTimeKey("\r");
  b.KeyWhenShown("\r", "    Ending decimal memory location", &prompts);
  b.KeyWhenShown("\x1B", "Requests done: 1 of 4096", &first_window);
  MemoryDumpPage(b.Cycle());

  const std::vector<std::pair<int, std::string>> asked = {
      {7, "This screen is for dumping EPROM or other ECM memory to a file."},
      {9, " Filename (default='dump.bin') ?"},
      {12, "Default memory locations should yield the EPROM content for your ECM type."},
      {14, "  Starting decimal memory location (default=32768, {hex=8000})?"},
      {15, "    Ending decimal memory location (default=65535, {hex=FFFF})?"},
  };
  for (const auto& [row, text] : asked)
    EXPECT_EQ(Trimmed(prompts.RowText(row)), text) << test::ScreenDump(prompts);

  const std::vector<std::pair<int, std::string>> shown = {
      {1, Zone("Starting") + Zone("Ending") + Zone("Requests") + "Remaining"},
      {2, Zone(" 32768 ") + Zone(" 65535 ") + Zone(" 4096 ") + " 0"},
      {3, Zone("8000") + "FFFF"},
      {6, "F4 66 3 80 0 80 1 80 2 80 3 80 4 80 5 80 6 80 7 87 F4 5E 3"},
      {10,
       Zone("8000") + Zone(HexByte(ImageByte(0x8000))) + " " + std::to_string(ImageByte(0x8000))},
      {11,
       Zone("8001") + Zone(HexByte(ImageByte(0x8001))) + " " + std::to_string(ImageByte(0x8001))},
  };
  for (const auto& [row, text] : shown)
    EXPECT_EQ(Trimmed(first_window.RowText(row)), text) << test::ScreenDump(first_window);
  EXPECT_EQ(first_window.RowText(17).substr(0, 4), "8007");
  // Minutes at the wire's pace: the time left is estimated from the first window.
  const std::string progress = first_window.RowText(kDumpProgressRow);
  EXPECT_EQ(progress.substr(0, 32), "Requests done: 1 of 4096, about ") << progress;
  EXPECT_NE(progress.find(" left.   Esc stops the dump."), std::string::npos) << progress;

  EXPECT_EQ(b.Requests(), std::vector<std::string>{
                              "F4 66 03 80 00 80 01 80 02 80 03 80 04 80 05 80 06 80 07 87"});
  EXPECT_EQ(b.File(), DumpFixture::Image(0x8000, 0x8007));
  EXPECT_EQ(b.program.pages.PageCommand, "");
  EXPECT_TRUE(b.speaker.events.empty()) << "no fault box";
  EXPECT_EQ(b.Row(1), std::string(80, ' ')) << "the screen is cleared at the end";
}

TEST(MemoryDump, Ecm165DefaultsStartAtC000) {
  NEED_EMULATOR();
  DumpFixture b(1);
  video::TextScreen prompts;
  b.input.RealTimeKey("\r");
  b.KeyWhenShown("\x1B", "  Starting decimal memory location", &prompts);
  MemoryDumpPage(b.Cycle());
  EXPECT_EQ(Trimmed(prompts.RowText(14)),
            "  Starting decimal memory location (default=49152, {hex=C000})?");
  EXPECT_TRUE(b.Requests().empty()) << "Esc at a prompt leaves before anything is sent";
  EXPECT_FALSE(std::filesystem::exists(b.dir / "dump.bin"));
}

struct RangeCase {
  const char* what;
  std::string file, first, last;
  std::vector<long> windows;  // the base of each request
  std::size_t from, to;       // the locations the file holds; to < from: none
};

TEST(MemoryDump, TypedRangesAreReadInWindowsOfEightAndTheLastIsMovedBack) {
  NEED_EMULATOR();
  // Worked through for 0 to 9: the first window reads 0..7, and a second from 8 would run to 15,
  // so it starts at 9 - 7 = 2 and only 8 and 9 are new. A range shorter than eight moves back as
  // well: 0x8002 - 7 = 0x7FFB, and the five bytes before 0x8000 stay out of the file.
  const RangeCase cases[] = {
      {"0 to 9: the second window is 2..9", "", "0", "9", {0, 2}, 0, 9},
      {"250 to 265 crosses a page", "mem.bin", "250", "265", {250, 258}, 250, 265},
      {"a fraction is cut", "", "4096.7", "4103", {4096}, 4096, 4103},
      {"hexadecimal", "", "&H8000", "&H8002", {0x7FFB}, 0x8000, 0x8002},
      {"the end below the start", "", "100", "50", {}, 1, 0},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    DumpFixture b(2);
    b.Answers(c.file, c.first, c.last);
    MemoryDumpPage(b.Cycle());
    std::vector<std::string> expected;
    for (long base : c.windows) expected.push_back(DumpFixture::Request(2, base));
    EXPECT_EQ(b.Requests(), expected);
    EXPECT_EQ(b.File(c.file.empty() ? "dump.bin" : c.file),
              c.to >= c.from ? DumpFixture::Image(c.from, c.to) : Bytes{});
    EXPECT_TRUE(b.speaker.events.empty()) << "no fault box";
  }
}

struct FaultCase {
  const char* what;
  std::vector<std::string> faults;
  std::string last;  // ending location; the start is 0
  int requests;      // sent, repeats included
  std::size_t kept;  // bytes in the file
  bool fault_box;
};

TEST(MemoryDump, BrokenRepliesRepeatTheWindowOrEndTheDumpWithTheFaultBox) {
  NEED_EMULATOR();
  const FaultCase cases[] = {
      {"a time-out in request 3 keeps two windows", {"--truncate", "5/3"}, "63", 3, 16, true},
      {"every third reply broken: each is asked again",
       {"--bad-checksum", "3"},
       "39",
       7,
       40,
       false},
      {"a window that never comes right: five repeats", {"--bad-checksum", "1"}, "15", 6, 0, true},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    DumpFixture b(2, c.faults);
    b.Answers("", "0", c.last);
    video::TextScreen box;
    b.KeyWhenShown("x", "Cannot make connection to the car", &box);
    MemoryDumpPage(b.Cycle());
    EXPECT_EQ(static_cast<int>(b.Requests().size()), c.requests);
    EXPECT_EQ(b.File(), c.kept > 0 ? DumpFixture::Image(0, c.kept - 1) : Bytes{});
    EXPECT_EQ(b.input.Exhausted(), c.fault_box) << "the fault box was shown";
    if (c.fault_box) {
      EXPECT_NE(test::Find(box, "timeout......").first, 0) << test::ScreenDump(box);
    }
    EXPECT_EQ(b.program.pages.PageCommand, "");
  }
}

// The '93 LT1 in its car: other modules' frames on the line (quieted with mode 8, again
// when they come back by themselves) and noise before the replies pass the dump by; every
// window is read once and the file is the memory, byte for byte.
TEST(MemoryDump, TheLt1DumpsExactlyOnALineWithChatterAndNoise) {
  NEED_EMULATOR();
  struct Case {
    const char* what;
    std::vector<std::string> faults;
  };
  const Case cases[] = {
      {"chatter every 10 ms", {"--chatter", "10"}},
      {"chatter that comes back 100 ms after a poll",
       {"--chatter", "10", "--chatter-resume", "100"}},
      {"a stray byte before every reply", {"--stray-bytes", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DumpFixture b(3, c.faults);
    b.Answers("", "0", "255");
    MemoryDumpPage(b.Cycle());
    EXPECT_EQ(b.File(), DumpFixture::Image(0, 255));
    EXPECT_TRUE(b.speaker.events.empty()) << "no fault box";
    std::vector<std::string> windows;
    bool mode8 = false;
    // The log also holds requests that are not memory reads, so windows are picked by their first
    // three bytes. Locations 0 to 255 make 256 / 8 = 32 of them.
    for (const std::string& request : b.Requests()) {
      if (request == "F4 56 08 AE") mode8 = true;
      if (request.rfind("F4 66 03", 0) == 0) windows.push_back(request);
    }
    EXPECT_EQ(windows.size(), 32u) << "each window once";
    EXPECT_TRUE(mode8) << "the LT1 quiets the bus before its first request";
  }
}

TEST(MemoryDump, DReadDuringADumpStartsNoSecondOne) {
  NEED_EMULATOR();
  DumpFixture b(2);
  b.Answers("", "0", "31");
  // Locations 0 to 31 are four windows, so this d is released with three still to be read.
  b.KeyWhenShown("d", "Requests done: 1 of 4", nullptr);
  // A second dump would ask for a file name again: this Esc would be taken there.
  b.input.RealTimeKey("\x1B", [&] { return b.Row(1).substr(0, 8) != "Starting"; });
  MemoryDumpPage(b.Cycle());
  EXPECT_EQ(b.File(), DumpFixture::Image(0, 31));
  // The Esc must be left over: had a second dump opened its prompts, it would have been taken
  // there.
  EXPECT_FALSE(b.input.Exhausted());
  EXPECT_FALSE(b.program.cycle.DumpRunning);
}

TEST(MemoryDump, DOnALivePageStopsLoggingAndGivesThePageBackAsItWas) {
  NEED_EMULATOR();
  DumpFixture b(2);
  b.program.pages.CurrentPage = 1;
  ShowStatusLine(b.Cycle());
  b.screen.MoveCursor(10, 1);
  b.screen.PutText("page content", false);
  const video::TextScreen before = b.screen;
  b.input.RealTimeKey("L");
  b.LoopUntil([&] { return logging::IsLogging(b.program.log); });
  ASSERT_TRUE(logging::IsLogging(b.program.log));
  const std::string name = b.program.settings.LogFileName;
  b.input.RealTimeKey("D");
  b.Answers("", "0", "7");
  b.LoopUntil([&] { return b.input.Exhausted() && !b.program.cycle.DumpRunning; });
  EXPECT_FALSE(logging::IsLogging(b.program.log));
  EXPECT_EQ(b.File(), DumpFixture::Image(0, 7));
  EXPECT_GE(b.LogRecords(name), 1);
  for (int row : {1, 10}) EXPECT_EQ(b.Row(row), before.RowText(row)) << b.Dump();
  EXPECT_EQ(b.Row(25).substr(0, 12), "Log:OFF     ") << "the stopped log says so";
}

// While the next window is asked for, the last one's checksum line and listing stay on the
// screen, so that they can be read at all.
TEST(MemoryDump, EachWindowsChecksumAndListingStayUntilTheNextReplyIsIn) {
  NEED_EMULATOR();
  DumpFixture b(2);
  b.input.keep_shown = true;
  b.Answers("", "0", "15");
  MemoryDumpPage(b.Cycle());
  ASSERT_EQ(b.File(), DumpFixture::Image(0, 15));
  const std::string listed = Zone("0") + Zone(HexByte(ImageByte(0))) + " ";
  int waiting = 0;
  for (const video::TextScreen& s : b.input.shown) {
    if (s.RowText(kDumpProgressRow).substr(0, 20) != "Requests done: 1 of ") continue;
    ++waiting;
    EXPECT_EQ(s.RowText(8).substr(0, 5), "C/S: ") << test::ScreenDump(s);
    EXPECT_EQ(s.RowText(10).substr(0, listed.size()), listed) << test::ScreenDump(s);
    EXPECT_EQ(s.RowText(17).substr(0, 1), "7") << test::ScreenDump(s);
  }
  EXPECT_GT(waiting, 1) << "the screen was shown while the second window was awaited";
}

// D typed at any moment of a live page's cycle, while its exchange is waiting for the
// ECM's reply or between exchanges: the dump starts on a quiet line and the file holds the
// locations asked for, in order.
TEST(MemoryDump, DAtAnyMomentOfALivePageGivesTheLocationsAskedFor) {
  NEED_EMULATOR();
  const Bytes asked = DumpFixture::Image(1000, 1009);
  // On a busy machine a reply may reach the program after its time-out: that dump stops
  // with the fault box, its file holding the windows that came before, in order. D is
  // then typed again at the same moment, until a dump goes through.
  constexpr int kTries = 5;
  for (const float ecm_type : {1.0f, 2.0f, 3.0f}) {
    // Delays across one cycle of 0.25 s, of which the exchange takes some 90 ms.
    for (std::int64_t delay_ms = 0; delay_ms <= 240; delay_ms += 20) {
      SCOPED_TRACE("ECM type " + std::to_string(ecm_type) + ", D after " +
                   std::to_string(delay_ms) + " ms");
      bool whole = false;
      for (int attempt = 1; attempt <= kTries && !whole; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt));
        DumpFixture b(ecm_type);
        b.program.pages.CurrentPage = 1;
        ShowStatusLine(b.Cycle());
        const std::int64_t start = test::SteadyMs();
        b.input.RealTimeKey("D", [&] { return test::SteadyMs() - start >= delay_ms; });
        // The answers once the dump asks: the page would take them as its own keys before.
        b.KeyWhenShown("\r", " Filename (default='dump.bin')", nullptr);
        b.Answer("1000");
        b.Answer("1009");
        b.KeyWhenShown("x", "Cannot make connection to the car", nullptr);
        // D and the three answers taken, and the dump over.
        b.LoopUntil([&] { return b.input.seen.size() >= 4 && !b.program.cycle.DumpRunning; });
        const Bytes file = b.File();
        whole = !b.input.Exhausted();  // no fault box
        if (whole) {
          EXPECT_EQ(file, asked) << b.ecm->ErrorOutput();
        } else {
          // The first window holds 1000-1007, the last one (moved back) 1002-1009.
          EXPECT_TRUE(file.empty() || file == Bytes(asked.begin(), asked.begin() + 8))
              << "a stopped dump keeps the windows that came\n"
              << b.ecm->ErrorOutput();
        }
      }
      EXPECT_TRUE(whole) << "no dump of " << kTries << " went through";
    }
  }
}

TEST(MemoryDump, OfflineItOnlySaysThatItNeedsTheEcm) {
  test::ProgramFixture f(test::FixtureClock::kReal);
  f.Start(test::FixtureSettings(2, "GM122101.csv"));
  video::TextScreen box;
  f.input.RealTimeKey("x", [&] {
    box = f.screen;
    return true;
  });
  MemoryDumpPage(f.Cycle());
  for (const char* line : {"Dumping data from ECM is only possible", "in ECM mode.",
                           "Make connection to ECM and change", "default settings."})
    EXPECT_NE(test::Find(box, line).first, 0) << line << "\n" << test::ScreenDump(box);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "dump.bin"));
}

TEST(MemoryDump, WithAnEcmTypeItDoesNotKnowItOnlySaysSo) {
  config::Settings s = test::FixtureSettings(4, "GM122101.csv");
  s.EcmMode = 0;
  test::ProgramFixture f(test::FixtureClock::kReal);
  f.Prepare(s);  // no port: nothing may be sent
  video::TextScreen box;
  f.input.RealTimeKey("x", [&] {
    box = f.screen;
    return true;
  });
  MemoryDumpPage(f.Cycle());
  for (const char* line : {"The ECM type 4 in the settings is not one the program knows.",
                           "Choose the ECM type in the", "default settings to dump its memory."})
    EXPECT_NE(test::Find(box, line).first, 0) << line << "\n" << test::ScreenDump(box);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "dump.bin"));
  EXPECT_FALSE(f.program.cycle.DumpRunning);
}

}  // namespace
}  // namespace gmecm::link
