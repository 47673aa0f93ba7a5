// The main menu, its page loop and the ways out, on the headless screen with the program's
// files in a temporary directory.
#include "shell/main_menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "keys/key_decoder.hpp"
#include "link/exchange.hpp"
#include "logging/data_log.hpp"
#include "os/signals.hpp"
#include "shell/settings_editor.hpp"
#include "support/emulator.hpp"
#include "support/program_fixture.hpp"

namespace gmecm::shell {
namespace {

using test::kProgramStart;
using test::ProgramFixture;
using test::ScreenDump;
using test::Shows;

// Leaves through Esc and the exit screen.
void Leave(ProgramFixture& b) {
  b.Key("\x1b");
  b.Key(" ");
}

TEST(MainMenu, ShowsItsItemsAndF1ShowsTheHelp) {
  ProgramFixture b(kProgramStart);
  b.Ready();
  b.Extended(keys::scan::kF1);
  b.Key(" ");
  Leave(b);
  MainMenu(b.program);

  const video::TextScreen& menu = b.Seen(0);
  for (const char* item :
       {"1 = Raw acquired byte values", "2 = ECM 'bit' status values",
        "3 = Fuel-trim cells (BLM/INT)", "4 = Summary of critical values",
        "5 = Speed and Time pass calcs", "6 = Display/Clear Error codes",
        "7 = ECM/EPROM memory dump", "8 = Change default settings", "9 = Exit program",
        "Make your choice ...", "'Tarvel' GM ECM Communications Software   v. 8.52"})
    EXPECT_TRUE(Shows(menu, item)) << item << "\n" << ScreenDump(menu);

  const video::TextScreen& help = b.Seen(1);
  for (const char* line :
       {"Choose one of the menu options. When you have", "chosen an option, you can toggle between",
        "the screens by using the keys 1 to 7"})
    EXPECT_TRUE(Shows(help, line)) << line << "\n" << ScreenDump(help);
  EXPECT_TRUE(Shows(b.Seen(2), "Make your choice ...")) << "the menu again";
  EXPECT_FALSE(Shows(b.Seen(2), "Choose one of the menu options."));
  EXPECT_EQ(b.keyboard.SoftKey(1), "") << "F1 is itself again outside the menu";
}

TEST(MainMenu, NineAndEscLeaveThroughTheExitScreen) {
  for (const std::string key : {"9", "\x1b"}) {
    SCOPED_TRACE(key == "9" ? "9" : "Esc");
    ProgramFixture b(kProgramStart);
    b.Ready();
    b.Key(key);
    b.Key(" ");
    MainMenu(b.program);
    const video::TextScreen& exit = b.Seen(1);
    for (const char* line : {"Check the website for program updates and nifty hardware stuff:",
                             "https://github.com/gmecm/gmecm", " Thanks for using the program. ",
                             "  Until next time, have fun!!"})
      EXPECT_TRUE(Shows(exit, line)) << line << "\n" << ScreenDump(exit);
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        ASSERT_EQ(b.screen.At(r, c), (video::Cell{' ', 7})) << r << "," << c;
  }
}

TEST(MainMenu, TheSeparatorComesBackToTheMenu) {
  ProgramFixture b(kProgramStart);
  b.Ready();
  b.Key(" ");
  Leave(b);
  MainMenu(b.program);
  EXPECT_TRUE(Shows(b.Seen(1), "Make your choice ...")) << ScreenDump(b.Seen(1));
}

TEST(MainMenu, ThreeRunsTheCellPageUntilEsc) {
  ProgramFixture b(kProgramStart);
  b.Ready();
  b.Key("3");
  b.Key("\x1b");  // leaves the cell page
  Leave(b);
  MainMenu(b.program);
  EXPECT_TRUE(Shows(b.Seen(1), "Fuel-trim cells by ECM cell")) << ScreenDump(b.Seen(1));
  EXPECT_TRUE(Shows(b.Seen(1), "Page 3/5")) << ScreenDump(b.Seen(1));
  EXPECT_TRUE(Shows(b.Seen(2), "Make your choice ...")) << ScreenDump(b.Seen(2));
}

TEST(MainMenu, EightThenOneEditsTheSettingsAndComesBackToTheSettingsMenu) {
  ProgramFixture b(kProgramStart);
  b.Ready();
  b.Type("81");
  b.Key("\x1b");  // saves
  b.Key(" ");     // "Defaults Updated!"
  b.Key("3");     // back to the main menu
  Leave(b);
  MainMenu(b.program);
  EXPECT_TRUE(Shows(b.Seen(1), "2  =  Change colors.")) << ScreenDump(b.Seen(1));
  EXPECT_TRUE(Shows(b.Seen(2), " DEFAULT SETTINGS:")) << ScreenDump(b.Seen(2));
  EXPECT_TRUE(Shows(b.Seen(4), "1  =  Change default settings.")) << ScreenDump(b.Seen(4));
  EXPECT_TRUE(Shows(b.Seen(5), "9 = Exit program")) << ScreenDump(b.Seen(5));
}

TEST(MainMenu, EightThenTwoEditsTheColoursAndComesBackToTheMainMenu) {
  ProgramFixture b(kProgramStart);
  b.Ready();
  b.Type("82");
  b.Key("A");
  b.Key("Q");
  Leave(b);
  MainMenu(b.program);
  EXPECT_TRUE(Shows(b.Seen(2), "A  =  Common background 3")) << ScreenDump(b.Seen(2));
  EXPECT_TRUE(Shows(b.Seen(4), "9 = Exit program")) << ScreenDump(b.Seen(4));
  EXPECT_EQ(b.program.kit.KitColours[uikit::role::A], 4) << "read back from the file";
  EXPECT_EQ(b.program.ColourTable[uikit::role::A], 3) << "the program keeps its scheme";
}

// Fake screens that write down that they ran (in PageCommand) and end with the key the
// test's hand-over script gives them ("1:4,4:2" - page 1 hands over 4, page 4 hands over
// 2), or "STOP". Function pointers capture nothing, so the script waits here.
struct HandOverScript {
  static inline std::string text;
};

void Record(Program& p, const std::string& what) {
  p.pages.PageCommand = link::PageCommand(p.pages.PageCommand.Text() + what);
}

template <int kPage>
void RecordingPage(Program& p) {
  Record(p, std::to_string(kPage));
  const std::string& script = HandOverScript::text;
  const std::string mine = std::to_string(kPage) + ":";
  const std::size_t at = script.find(mine);
  std::string next = "STOP";
  if (at != std::string::npos) next = script.substr(at + 2, script.find(',', at) - at - 2);
  p.kit.MessageText = next;
}

void LinkMade(Program& p) {
  Record(p, "L");
  p.link.LinkVerified = 1;
}
void LinkGivenUp(Program& p) {
  Record(p, "L");
  p.kit.MessageText = "STOP";
}

MenuScreens RecordingScreens(Screen link_test) {
  MenuScreens screens;
  screens.LinkTestScreen = link_test;
  screens.ByChoice = {nullptr,           &RecordingPage<1>, &RecordingPage<2>, &RecordingPage<3>,
                      &RecordingPage<4>, &RecordingPage<5>, &RecordingPage<6>, &RecordingPage<7>,
                      &RecordingPage<8>, nullptr,           &ExitScreen,       &ExitScreen};
  return screens;
}

TEST(PageLoop, APageKeyStartsThatPageWithoutTheMenuInBetween) {
  struct Case {
    int choice;
    std::string hand_overs;  // what each page ends with
    std::string pages_run;
  };
  const Case cases[] = {
      {1, "1:4", "14"}, {1, "1:4,4:2,2:5", "1425"},
      {3, "3:1", "31"}, {1, "1:STOP", "1"},
      {1, "1:7", "1"},  {1, "1:0", "1"},
      {2, "2:6", "26"}, {8, "8:2", "8"},  // only pages hand a key over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hand_overs);
    ProgramFixture b(kProgramStart);
    b.Ready();
    HandOverScript::text = c.hand_overs;
    EXPECT_FALSE(PageLoop(b.program, c.choice, RecordingScreens(&LinkMade)));
    EXPECT_EQ(b.program.pages.PageCommand, c.pages_run);
  }
}

TEST(PageLoop, InEcmModeALivePageWaitsForTheLink) {
  struct Case {
    float EcmMode;
    Screen link_test;
    int choice;
    std::string run;
  };
  const Case cases[] = {
      {1, &LinkGivenUp, 1, "1"},  // offline: no link test
      {0, &LinkGivenUp, 1, "L"},  // given up: back to the menu
      {0, &LinkMade, 1, "L1"},    //
      {0, &LinkGivenUp, 3, "L"},  // the cell page is a live page too
      {0, &LinkGivenUp, 6, "L"},  //
      {0, &LinkGivenUp, 8, "8"},  // the settings do not
      {0, nullptr, 4, "4"},       // no link test yet: straight on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    ProgramFixture b(kProgramStart);
    b.Ready();
    b.program.settings.EcmMode = c.EcmMode;
    HandOverScript::text.clear();
    PageLoop(b.program, c.choice, RecordingScreens(c.link_test));
    EXPECT_EQ(b.program.pages.PageCommand, c.run);
  }
}

// A page that runs three exchanges on the program's link and goes back to the menu.
void ExchangingPage(Program& p) {
  link::LinkContext c{p.kit, p.settings, p.link, p.decode.ValueTable, {}};
  for (int i = 0; i < 3; ++i) link::RunExchange(c);
  p.kit.MessageText.clear();
}

TEST(PageLoop, LeavingThePagesLetsTheLt1sLineTalkAgain) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "lt1", "--chatter", "20", "--verbose"});
  ProgramFixture b(test::FixtureClock::kReal);
  b.PrepareLink(ecm.path(), 3);
  ASSERT_TRUE(link::OpenPort(b.Exchange()));
  MenuScreens screens;
  screens.ByChoice[1] = &ExchangingPage;
  EXPECT_FALSE(PageLoop(b.program, 1, screens));
  EXPECT_EQ(b.program.link.LinkStatus, link::kLinkGood);
  EXPECT_FALSE(b.program.link.BusQuiet);
  ASSERT_TRUE(ecm.WaitForLogLine("request: F4 56 09 AD")) << ecm.ErrorOutput();
  // Quiet before the first poll, talk again after the last, once.
  const std::vector<std::string> requests = ecm.Requests();
  const auto first = [&](const char* request) {
    return std::find(requests.begin(), requests.end(), request) - requests.begin();
  };
  const auto last = [&](const char* request) {
    return requests.rend() - std::find(requests.rbegin(), requests.rend(), request) - 1;
  };
  EXPECT_LT(first("F4 56 08 AE"), first("F4 57 01 00 B4")) << ecm.ErrorOutput();
  EXPECT_EQ(ecm.RequestCount("F4 57 01 00 B4"), 3) << ecm.ErrorOutput();
  EXPECT_GT(first("F4 56 09 AD"), last("F4 57 01 00 B4")) << ecm.ErrorOutput();
  EXPECT_EQ(ecm.RequestCount("F4 56 09 AD"), 1) << ecm.ErrorOutput();
}

// Logging in "New file each log" mode with a buffer of 10 and three records in it.
struct LoggingFixture : ProgramFixture {
  LoggingFixture() : ProgramFixture(kProgramStart) {
    config::Settings s = Defaults();
    s.DiskBufferSize = 10;
    StoreSettings(s);
    Ready();
    EXPECT_EQ(StartLogging(), "");
    for (int i = 0; i < 3; ++i) {
      program.decode.ValueTable[64] = static_cast<float>(1000 + i);  // a value to recognise
      // Within the second a record may wait in the buffer before it must reach the disk.
      EXPECT_EQ(LogCycle(0.1f), "");
    }
  }
  std::vector<std::string> LogLines() const {
    return test::Lines(test::ReadText(dir / "GM122101.csv"));
  }
};

// The records a data log holds after its two header lines, up to its first empty line.
void ExpectTheThreeRecordsAndTheClosingLine(const std::vector<std::string>& lines) {
  ASSERT_GE(lines.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::vector<std::string> columns = test::CsvColumns(lines[2 + i]);
    ASSERT_GE(columns.size(), 2u) << lines[2 + i];
    EXPECT_NE(columns[1].find(std::to_string(1000 + i)), std::string::npos) << lines[2 + i];
  }
  EXPECT_EQ(lines[5], "") << "the empty line that ends a log run";
}

TEST(MainMenu, ShowingItWritesOutTheRecordsStillBufferedAndStopsLogging) {
  LoggingFixture b;
  ASSERT_EQ(b.LogLines().size(), 2u) << "three records wait in the buffer";
  Leave(b);
  MainMenu(b.program);
  ExpectTheThreeRecordsAndTheClosingLine(b.LogLines());
  EXPECT_FALSE(logging::IsLogging(b.program.log));
  EXPECT_FALSE(b.program.log.File.IsOpen());
  EXPECT_EQ(b.program.settings.LogFileName, "GM122102.csv") << "the next run gets a new file";
}

// A quit request (here SIGTERM to this process) while a screen waits and a log runs: the
// screen unwinds, the buffered records and the closing line reach the file, which is closed.
// (Logging is switched on from the live pages, which come later; the log is started here
// directly, and the settings page stands in for the waiting screen.)
// The shutdown also prepares no next log (no settings rewritten and synced, no form file
// read), so that a quit ends the program at once; the next start names the next log.
TEST(Quit, ASignalWhileLoggingLeavesTheBufferedRecordsInTheClosedLog) {
  LoggingFixture b;
  const std::vector<std::uint8_t> settings = test::ReadBytes(b.dir / "DEFAULT.DAT");
  os::InstallSignalHandlers();
  os::ClearQuitRequest();
  std::raise(SIGTERM);
  EXPECT_EQ(os::PendingSignal(), SIGTERM);
  const std::string problems = RunUntilQuit(b.program, [&b] { EditSettings(b.program); });
  os::ClearQuitRequest();
  os::DrainSignalWake();
  EXPECT_EQ(problems, "");
  ExpectTheThreeRecordsAndTheClosingLine(b.LogLines());
  EXPECT_FALSE(b.program.log.File.IsOpen());
  EXPECT_TRUE(b.input.seen.empty()) << "no key was read";
  EXPECT_EQ(test::ReadBytes(b.dir / "DEFAULT.DAT"), settings) << "no next log prepared";
}

TEST(Quit, WithoutAQuitRequestTheScreensRunToTheirEnd) {
  ProgramFixture b(kProgramStart);
  b.Ready();
  Leave(b);
  EXPECT_EQ(RunUntilQuit(b.program, [&b] { MainMenu(b.program); }), "");
  EXPECT_TRUE(b.script.Exhausted());
}

}  // namespace
}  // namespace gmecm::shell
