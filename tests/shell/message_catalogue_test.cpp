// Every box the program can show, each with the worst inputs it can get (the longest
// paths, the largest numbers, the longest ECM type text, the most problems at once), shown
// the way the program shows it, against what a text window holds: the box must stand whole
// on the screen, at most 20 lines of at most 75 characters, after the program's own fitting.
//
// Left out, each for its reason:
//   - menus (MenuSelect) and the settings menu: boxes sized from fixed item lists, drawn
//     whole by the menu tests;
//   - the calendar, the memory report, the character picker and the screen print notice:
//     fixed layouts of their own, drawn by the hot-key tests;
//   - the colour editor's sample boxes: fixed texts, drawn by the colour editor tests;
//   - the port reports of the link-test screen: they stand on row 23 of that screen, not
//     in a box (their own tests check the row);
//   - the plotter's layout file problems (plotter/plot_layout): not shown by any screen yet;
//   - "Logging stopped. ..." and "The dump stopped: ..." (a data log or a dump whose write
//     fails mid-way, a full disk): no disk fills here on demand; both are a file error
//     text (measured below) in ShowProblems' fitting, and the fitting's own tests
//     (uikit/message_fit_test) show the first whole with the longest path.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "decode/ecm_profile.hpp"
#include "link/memory_dump.hpp"
#include "logging/data_log.hpp"
#include "logging/forms.hpp"
#include "os/files.hpp"
#include "os/safe_file.hpp"
#include "pages/trouble_code_page.hpp"
#include "plotter/log_loader.hpp"
#include "shell/box_texts.hpp"
#include "shell/link_test_screen.hpp"
#include "shell/load_forms.hpp"
#include "shell/program.hpp"
#include "shell/settings_editor.hpp"
#include "shell/startup.hpp"
#include "support/box_check.hpp"
#include "support/program_fixture.hpp"
#include "uikit/colours.hpp"
#include "uikit/frame.hpp"
#include "uikit/func2.hpp"
#include "uikit/hotkeys.hpp"
#include "uikit/message_fit.hpp"
#include "uikit/window.hpp"

namespace gmecm::shell {
namespace {

namespace fs = std::filesystem;
using test::ProgramFixture;

constexpr float kLargest = std::numeric_limits<float>::max();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::uint8_t kOneByte[] = {'x'};

// A folder as deep as a user's can reasonably be: long names, and one with blanks, which
// the box wraps rather than shortens.
fs::path DeepFolder(const fs::path& base) {
  const fs::path deep = base / std::string(120, 'd') /
                        "a folder with blanks in its name, and more" / std::string(200, 'e') /
                        "logs";
  fs::create_directories(deep);
  return deep;
}

// Settings with every field where the page cannot put it and the ECM type `ecm_type`.
config::Settings EverythingWrong(float ecm_type) {
  config::Settings s;
  for (float* value :
       {&s.LogSize, &s.EcmMode, &s.BaudRate, &s.UpdateTime, &s.VssFactor, &s.PassTrigger,
        &s.TempUnit, &s.SpeedUnit, &s.DatalogMode, &s.TpsZeroVolts, &s.TpsWotVolts,
        &s.DiskBufferSize, &s.VehicleWeight, &s.TriggerMethod, &s.ComPort})
    *value = -kLargest;
  s.EcmMode = 1;
  s.EcmType = ecm_type;
  s.LogFileName = "GM122101.csv";
  return s;
}

struct BoxCase {
  std::string what;
  // Shows the box on a fresh program; a scripted Esc (ProgramFixture::Key) closes it.
  std::function<void(ProgramFixture&)> show;
  // The box stays open when `show` returns (OpenTextWindow): the screen is read then.
  bool stays_open = false;
};

void Message(ProgramFixture& b, std::string_view text, uikit::MessageKind kind) {
  b.kit.MessageText = std::string(text);
  uikit::ShowMessage(b.kit, kind);
}

void Window(ProgramFixture& b, std::string_view text) {
  const auto [fg, bg] = uikit::ColoursOf(b.kit.ColourTable, uikit::pair::kInfoBox);
  uikit::OpenTextWindow(b.kit, text, fg, bg);
}

// The settings, the form file and the data log of the program in `folder`, as start-up and
// every save load them, and their problems in the fault box.
void LoadIn(ProgramFixture& b, const fs::path& folder, config::Settings settings) {
  b.kit.work_dir = folder;
  ASSERT_TRUE(config::SaveSettings(settings, folder).file.ok);
  ShowProblems(b.program, LoadFormsAndOpenLog(b.program));
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<BoxCase> FixedTexts() {
  using uikit::MessageKind;
  std::vector<BoxCase> cases = {
      {"start-up without settings",
       [](ProgramFixture& b) { Message(b, kNoSettingsText, MessageKind::kInfo); }},
      {"the main menu's help",
       [](ProgramFixture& b) { Message(b, kMenuHelpText, MessageKind::kInfo); }},
      {"a save that went through",
       [](ProgramFixture& b) { Message(b, kDefaultsUpdatedText, MessageKind::kFault); }},
      {"the delete question",
       [](ProgramFixture& b) { uikit::PromptBox(b.kit, kDeleteFilesQuestion, 7, 1, "yYnN\r"); }},
      {"the files are deleted", [](ProgramFixture& b) { Window(b, kFilesDeletedText); }, true},
      {"the exit screen", [](ProgramFixture& b) { Window(b, kExitText); }, true},
      {"C on page 6 with the ECM 165",
       [](ProgramFixture& b) { Message(b, pages::kHow165, MessageKind::kInfo); }},
      {"the clear question",
       [](ProgramFixture& b) { uikit::PromptBox(b.kit, pages::kClearQuestion, 7, 1, "yYnN"); }},
      {"a dump that lost the ECM",
       [](ProgramFixture& b) { Message(b, link::kDumpTimeoutText, MessageKind::kFault); }},
      {"a file that is not there",
       [](ProgramFixture& b) {
         uikit::FileErrorState state;
         os::FileResult missing = os::Failure(ENOENT, "Cannot read", "KLEUR.TAB");
         uikit::FileErrorHandler(b.kit, missing, state);
       }},
  };
  for (int field = 1; field <= kSettingsFieldCount; ++field)
    cases.push_back({"the help of settings field " + std::to_string(field),
                     [field](auto& b) { Message(b, FieldHelp(field), MessageKind::kInfo); }});
  return cases;
}

std::vector<BoxCase> ScreensThatSaySo() {
  std::vector<BoxCase> cases = {
      {"the link-test screen's help",
       [](ProgramFixture& b) {
         b.PrepareLink((b.dir / "no-such-adapter").string(), 2, false);
         LinkTestScreen(b.Cycle(), 1);
       }},
      {"the dump, offline",
       [](ProgramFixture& b) {
         b.Prepare(test::FixtureSettings(2, "GM122101.csv"));
         link::MemoryDumpPage(b.Cycle());
       }},
  };
  for (const float ecm_type : {kLargest, -kLargest, kInfinity, -kInfinity, std::nanf(""), 4.5f}) {
    cases.push_back({"the dump, ECM type " + std::to_string(ecm_type), [ecm_type](auto& b) {
                       config::Settings s = test::FixtureSettings(2, "GM122101.csv");
                       s.EcmType = ecm_type;
                       s.EcmMode = 0;
                       b.Prepare(s);
                       link::MemoryDumpPage(b.Cycle());
                     }});
  }
  return cases;
}

std::vector<BoxCase> ProblemReports() {
  std::vector<BoxCase> cases;
  for (const float ecm_type : {kLargest, -kLargest, -kInfinity, std::nanf("")}) {
    cases.push_back(
        {"every setting out of reach, ECM type " + std::to_string(ecm_type),
         [ecm_type](auto& b) { LoadIn(b, DeepFolder(b.dir.path()), EverythingWrong(ecm_type)); }});
  }
  cases.push_back({"no form file in any folder, deep folders", [](ProgramFixture& b) {
                     const fs::path deep = DeepFolder(b.dir.path());
                     logging::FormTables tables;
                     std::string words;
                     for (const std::string& p :
                          logging::LoadFormFile(decode::FindEcmProfile(2),
                                                {deep, deep / "forms", deep / "more" / "forms"},
                                                tables)
                              .problems)
                       AddProblems(words, p);
                     ShowProblems(b.program, words);
                   }});
  const std::vector<std::pair<std::string, std::string>> broken_forms = {
      {"a form file of 40 lines",
       [] {
         std::string text;
         for (int line = 1; line <= 40; ++line) text += std::to_string(line) + "\r\n";
         return text;
       }()},
      {"a form file with every line wrong",
       [] {
         std::string text;
         for (int line = 1; line <= 300; ++line)
           text += "99999999999999999999999999,\"" + std::string(300, 'q') + "\r\n";
         return text;
       }()},
      {"a form file of one unclosed quote", "\"" + std::string(5000, 'w')},
  };
  for (const auto& [what, text] : broken_forms) {
    cases.push_back({what + ", deep folders", [text](ProgramFixture& b) {
                       const fs::path deep = DeepFolder(b.dir.path());
                       WriteFile(deep / "730form.dat", text);
                       LoadIn(b, deep, test::FixtureSettings(2, "GM122101.csv"));
                     }});
  }
  // A "|" in a path is the user's, not the start of a colour code.
  cases.push_back(
      {"a form file of 40 lines in folders with bars in their names", [](ProgramFixture& b) {
         const fs::path deep = DeepFolder(b.dir.path()) / "|V|D|$A6||x" / "|";
         fs::create_directories(deep);
         std::string text;
         for (int line = 1; line <= 40; ++line) text += std::to_string(line) + "\r\n";
         WriteFile(deep / "730form.dat", text);
         LoadIn(b, deep, test::FixtureSettings(2, "GM122101.csv"));
       }});
  cases.push_back(
      {"a file error in a folder with bars in its name", [](ProgramFixture& b) {
         const fs::path folder = DeepFolder(b.dir.path()) / std::string(100, '|') / "KLEUR.TAB";
         fs::create_directories(folder);  // a folder, not a file
         uikit::RunFileOperation(b.kit, [&] { return os::ReadFileBytes(folder).result; });
       }});
  cases.push_back({"a data log name longer than a record", [](ProgramFixture& b) {
                     config::Settings s = test::FixtureSettings(2, std::string(300, 'n'));
                     b.kit.work_dir = DeepFolder(b.dir.path());
                     const config::SettingsFileResult saved =
                         config::SaveSettings(s, b.kit.work_dir);
                     ShowProblems(b.program, saved.Message());
                   }});
  cases.push_back({"logging without a data log name", [](ProgramFixture& b) {
                     b.Start(test::FixtureSettings(2, ""));
                     ShowProblems(b.program, b.StartLogging());
                   }});
  // The file error box, with what the file calls report for the longest paths.
  const auto long_name = [](ProgramFixture& b) {
    return DeepFolder(b.dir.path()) / std::string(300, 'x') / "DEFAULT.DAT";
  };
  cases.push_back({"a file error on a name too long", [long_name](ProgramFixture& b) {
                     uikit::RunFileOperation(
                         b.kit, [&] { return os::WriteFileAtomically(long_name(b), kOneByte); });
                   }});
  cases.push_back({"a file error under a file", [](ProgramFixture& b) {
                     const fs::path deep = DeepFolder(b.dir.path());
                     WriteFile(deep / "plain", "");
                     uikit::RunFileOperation(b.kit, [&] {
                       return os::WriteFileAtomically(deep / "plain" / "KLEUR.TAB", kOneByte);
                     });
                   }});
  cases.push_back({"a file error on a named pipe", [](ProgramFixture& b) {
                     const fs::path pipe = DeepFolder(b.dir.path()) / "KLEUR.TAB";
                     ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
                     uikit::RunFileOperation(b.kit, [&] { return os::ReadFileBytes(pipe).result; });
                   }});
  cases.push_back({"a file error on a file too large", [](ProgramFixture& b) {
                     const fs::path huge = DeepFolder(b.dir.path()) / "KLEUR.TAB";
                     WriteFile(huge, "");
                     fs::resize_file(huge, os::kMaxFileBytes + 1);  // sparse
                     uikit::RunFileOperation(b.kit, [&] { return os::ReadFileBytes(huge).result; });
                   }});
  cases.push_back({"no data log name left for the day", [](ProgramFixture& b) {
                     const fs::path deep = DeepFolder(b.dir.path());
                     for (int number = 1; number <= 99; ++number)
                       WriteFile(deep / ((number < 10 ? "GM12210" : "GM1221") +
                                         std::to_string(number) + ".csv"),
                                 std::string(4000, 'x'));
                     LoadIn(b, deep, test::FixtureSettings(2, "GM122101.csv"));
                   }});
  cases.push_back({"a form file whose every picture holds a comma", [](ProgramFixture& b) {
                     const os::FileBytes shipped =
                         os::ReadFileBytes(fs::path(GMECM_SOURCE_DIR) / "forms" / "730form.dat");
                     ASSERT_TRUE(shipped.result.ok);
                     std::string text(shipped.bytes.begin(), shipped.bytes.end()), doctored;
                     for (std::size_t at = 0; at < text.size();) {
                       const std::size_t end = text.find('\n', at);
                       std::string line = text.substr(at, end - at + 1);
                       at = end == std::string::npos ? text.size() : end + 1;
                       // A value line: "label","picture"
                       if (const std::size_t gap = line.find("\",\"");
                           line.starts_with('"') && gap != std::string::npos &&
                           line.find("\",\"", gap + 1) == std::string::npos)
                         line = line.substr(0, gap + 3) + "#," + std::string(200, '#') + "\"\r\n";
                       doctored += line;
                     }
                     const fs::path deep = DeepFolder(b.dir.path());
                     WriteFile(deep / "730form.dat", doctored);
                     config::Settings s = test::FixtureSettings(2, "GM122101.csv");
                     s.LogSize = 1;
                     LoadIn(b, deep, s);
                     // The pictures are checked when a data log is started with them.
                     ShowProblems(b.program, b.StartLogging());
                   }});
  // The plotter's log loader: its faults are not shown in a box yet (the plot view that
  // will show them is still to come); here as the fault box would show them.
  const std::vector<std::pair<std::string, std::string>> logs = {
      {"a log naming an ECM type of 5000 characters",
       "Date :12-21-2026 Time :10:00:00, " + std::string(5000, '7') + ", small\r\n"},
      {"a log with a record of 99999 columns after a million blank lines",
       [] {
         std::string text = "Date :12-21-2026 Time :10:00:00, 730, big\r\nnames\r\n";
         text += std::string(1'000'000, '\n');
         return text + std::string(99'999, ',') + "\r\n";
       }()},
  };
  for (const auto& [what, text] : logs)
    cases.push_back({what, [text](ProgramFixture& b) {
                       const plotter::LoadedLog log = plotter::LoadDataLog(text);
                       ASSERT_FALSE(log.Problem.empty());
                       b.kit.MessageText = log.Problem;
                       uikit::ShowMessage(b.kit, uikit::MessageKind::kFault);
                     }});
  // The screen print's fault box, for each kind of destination.
  for (const std::string& destination :
       {std::string(), std::string("file:"),
        "file:/" + std::string(250, 'p') + "/" + std::string(250, 'q') + "/no/such/lpt1.prn",
        "/dev/" + std::string(1000, 'u'), "/dev/|" + std::string(200, '|')}) {
    cases.push_back({"a screen print to \"" + destination.substr(0, 20) + "\"",
                     [destination](ProgramFixture& b) {
                       b.kit.printers = {destination, "", ""};
                       uikit::ScreenPrint(b.kit, "1");
                     }});
  }
  return cases;
}

void ExpectWholeBoxes(const std::vector<BoxCase>& cases) {
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFixture b;
    if (!c.stays_open) b.Key("\x1B");
    c.show(b);
    ASSERT_FALSE(!c.stays_open && b.input.seen.empty()) << "no box waited for a key";
    const video::TextScreen& screen = c.stays_open ? b.screen : b.Seen(0);
    const test::DrawnBox box = test::FindDrawnBox(screen);
    EXPECT_TRUE(box.whole()) << box.fault << "\n" << test::ScreenDump(screen);
  }
}

TEST(MessageCatalogue, EveryFixedTextGivesAWholeBox) {
  ExpectWholeBoxes(FixedTexts());
  // The fixed texts are shown as they are written: none needs the fitting.
  std::vector<std::string_view> texts = {
      kNoSettingsText,      kMenuHelpText,         kDefaultsUpdatedText,
      kDeleteFilesQuestion, kFilesDeletedText,     kExitText,
      pages::kHow165,       pages::kClearQuestion, link::kDumpTimeoutText};
  for (int field = 1; field <= kSettingsFieldCount; ++field) texts.push_back(FieldHelp(field));
  for (const std::string_view text : texts)
    EXPECT_EQ(uikit::FitToBox(text, uikit::kBoxLines - 2), text);
}

TEST(MessageCatalogue, ScreensThatOnlySayWhyGiveAWholeBox) {
  ExpectWholeBoxes(ScreensThatSaySo());
}

TEST(MessageCatalogue, ProblemReportsWithTheirWorstInputsGiveAWholeBox) {
  ExpectWholeBoxes(ProblemReports());
}

// The lines inside a box's frame, trimmed and joined with blanks.
std::string BoxText(const video::TextScreen& screen, const test::DrawnBox& box) {
  std::string text;
  for (int row = box.top + 1; row < box.bottom; ++row) {
    const std::string line = test::TrimEnd(screen.RowText(row).substr(
        static_cast<std::size_t>(box.left), static_cast<std::size_t>(box.right - box.left - 1)));
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    text += (text.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
  }
  return text;
}

struct CutCase {
  float ecm_type;
  int lines_kept;   // whole lines, each with its CR LF
  int cut_in_line;  // characters of the next line kept after them
};

// A shipped form file cut short, as a copy that stopped half-way leaves it: start-up reads it
// with the real loader and says where it ends in a box that stands whole over the splash.
TEST(MessageCatalogue, AShippedFormFileCutShortIsReportedInAWholeBoxAtStartUp) {
  const CutCase cases[] = {
      {2, 0, 0},  {2, 1, 0},   {2, 40, 0},  {2, 40, 7}, {2, 62, 0},  {2, 63, 0},
      {2, 64, 0}, {2, 70, 12}, {2, 90, 0},  {1, 0, 5},  {1, 40, 0},  {1, 63, 0},
      {1, 80, 0}, {3, 20, 0},  {3, 63, 30}, {3, 75, 0}, {3, 100, 0},
  };
  for (const CutCase& c : cases) {
    ProgramFixture b(test::kProgramStart);
    const decode::EcmProfile* ecm = decode::FindEcmProfile(c.ecm_type);
    ASSERT_NE(ecm, nullptr);
    const std::string name(ecm->FormFileName);
    SCOPED_TRACE(name + " cut after " + std::to_string(c.lines_kept) + " lines and " +
                 std::to_string(c.cut_in_line) + " characters");
    const os::FileBytes shipped = os::ReadFileBytes(fs::path(GMECM_SOURCE_DIR) / "forms" / name);
    ASSERT_TRUE(shipped.result.ok);
    const std::string whole(shipped.bytes.begin(), shipped.bytes.end());
    std::size_t end = 0;
    for (int line = 0; line < c.lines_kept; ++line) end = whole.find('\n', end) + 1;
    WriteFile(b.dir / name, whole.substr(0, end + static_cast<std::size_t>(c.cut_in_line)));
    config::Settings settings = b.Defaults();
    settings.EcmType = c.ecm_type;
    b.StoreSettings(settings);
    b.StoreColours();
    b.Key("\x1B");
    StartUp(b.program);

    ASSERT_FALSE(b.input.seen.empty()) << "no box waited for a key";
    const video::TextScreen& screen = b.Seen(0);
    const test::DrawnBox box = test::FindDrawnBox(screen);
    ASSERT_TRUE(box.whole()) << box.fault << "\n" << test::ScreenDump(screen);
    const std::string said = BoxText(screen, box);
    const int last_line = c.lines_kept + (c.cut_in_line > 0 ? 1 : 0);
    EXPECT_NE(said.find(last_line == 0 ? name + " is empty: expected"
                                       : name + " ends early after line " +
                                             std::to_string(last_line) + ": expected"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("< Press any key >"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace gmecm::shell
