// Every writer of the program against what a careless or unlucky user may have under the
// name it writes: an existing data log, DEFAULT.DAT, a symbolic link to a file outside the
// folder, a device node, a named pipe, a name with "../", a read-only folder. Each writer
// runs as the program runs it (the screens with their keys, the commands as the real
// binary); where it asks, the answer is no. Whatever was there must be byte for byte as it
// was, the file outside too, no temporary file may be left, nothing may reach the pipe, and
// nothing may be written outside the folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "link/memory_dump.hpp"
#include "logging/data_log.hpp"
#include "pages/pass_log.hpp"
#include "peripherals/printer.hpp"
#include "plotter/plot_picture.hpp"
#include "support/emulator.hpp"
#include "support/file_targets.hpp"
#include "support/program_fixture.hpp"
#include "support/shell_command.hpp"
#include "support/temp_dir.hpp"
#include "support/test_label.hpp"
#include "uikit/colours.hpp"
#include "video/graphics_screen.hpp"

namespace gmecm {
namespace {

namespace fs = std::filesystem;
using test::ProgramFixture;

// A data log of some 35 KB, as a day's drive leaves it.
std::string DayLog() {
  std::string log =
      "Date :01-03-2027 Time :09:00:00, 730, small\r\nElapsed(s),Engine speed RPM,Knock\r\n";
  for (int i = 0; log.size() < 35'000; ++i)
    log += "   " + std::to_string(1000 + i) + ".2500,  800,  0\r\n";
  return log;
}

std::vector<std::uint8_t> BytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// The program, its folder and (for the memory dump) the virtual ECM.
struct Scene {
  explicit Scene(test::FixtureClock clock) : f(clock) {}
  ProgramFixture f;
  std::optional<test::Emulator> ecm;
};

struct Writer {
  const char* what;
  // The name a writer whose name is fixed writes (its own file); empty for a writer that
  // writes under the name the user gives.
  std::string fixed_name;
  // A name of the writer's own kind, for the cases about what stands under a name.
  std::string own_name;
  // A file of the writer's own kind: the file outside the folder that a link leads to, and
  // for a writer whose name is fixed the one a read-only folder holds already.
  std::string own_content;
  test::FixtureClock clock = test::FixtureClock::kManual;
  std::function<void(Scene&)> setup;  // before the case is put in place
  std::function<void(Scene&, const std::string& name)> run;
};

struct Case {
  const char* what;
  bool for_typed_names;  // only for writers that take the name the user gives
  bool for_fixed_names;  // only for writers whose name is fixed
};

const Case kCases[] = {
    {"an existing data log", true, true},
    {"DEFAULT.DAT", true, false},
    {"a symbolic link to a file outside the folder", true, true},
    {"a device node", true, true},
    {"a named pipe", true, true},
    {"a name with ../", true, false},
    {"a read-only folder", true, true},
};

using test::ShellQuoted;

// Runs the real binary in `dir`; its output goes to a file in the folder's parent.
void RunBinary(const fs::path& dir, const std::string& arguments) {
  test::RequireLabel("runs the gmecm binary", {"e2e"});
  const std::string command = "cd " + ShellQuoted(dir.string()) + " && " + GMECM_BINARY + " " +
                              arguments + " >/dev/null 2>&1 </dev/null";
  [[maybe_unused]] const int status = std::system(command.c_str());
}

void RunWriterAgainstEveryCase(const Writer& writer) {
  const test::TempDir outside;
  const fs::path outside_file = outside / "outside.file";
  const std::string outside_text = writer.own_content.empty() ? "outside" : writer.own_content;
  const bool fixed = !writer.fixed_name.empty();

  for (const Case& c : kCases) {
    if (fixed ? !c.for_fixed_names : !c.for_typed_names) continue;
    SCOPED_TRACE(c.what);
    test::WriteBytes(outside_file, BytesOf(outside_text));
    Scene scene(writer.clock);
    ProgramFixture& f = scene.f;
    const std::string what = c.what;
    std::optional<test::ReadOnlyFolder> read_only;
    if (what == "a read-only folder") {
      read_only.emplace(f.dir.path());
      if (!read_only->Problem().empty()) {
        std::printf("[ SKIPPED  ] %s, %s: %s\n", writer.what, c.what, read_only->Problem().c_str());
        continue;
      }
    }
    if (writer.setup) writer.setup(scene);

    std::string name = fixed ? writer.fixed_name : writer.own_name;
    fs::path target = f.dir / name;
    int pipe_reader = -1;
    if (what == "an existing data log") {
      if (!fixed) name = "GM010399.csv", target = f.dir / name;
      test::WriteBytes(target, BytesOf(DayLog()));
    } else if (what == "DEFAULT.DAT") {
      name = "DEFAULT.DAT", target = f.dir / name;
      f.StoreSettings(f.Defaults());
    } else if (what == "a symbolic link to a file outside the folder") {
      fs::create_symlink(outside_file, target);
    } else if (what == "a device node") {
      if (const std::string why = test::MakeDeviceNode(target); !why.empty()) {
        std::printf("[ SKIPPED  ] %s, %s: %s\n", writer.what, c.what, why.c_str());
        continue;
      }
    } else if (what == "a named pipe") {
      ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
      // A reader, so that no writer waits for one, and whatever reaches the pipe is seen.
      pipe_reader = ::open(target.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(pipe_reader, 0);
    } else if (what == "a name with ../") {
      // (beside the test's own folder, under a name of its own)
      name = "../" + f.dir.path().filename().string() + "-up-" + writer.own_name;
      target = f.dir.path().parent_path() / name.substr(3);
    } else if (what == "a read-only folder") {
      // A writer of a fixed name replaces its own file; one of a typed name makes a new one.
      if (fixed && !writer.own_content.empty())
        test::WriteBytes(target, BytesOf(writer.own_content));
      if (const std::string why = read_only->MakeReadOnly(); !why.empty()) {
        std::printf("[ SKIPPED  ] %s, %s: %s\n", writer.what, c.what, why.c_str());
        continue;
      }
    }
    const test::PathState before = test::StateOf(target);

    writer.run(scene, name);

    EXPECT_EQ(test::StateOf(target), before)
        << writer.what << " left " << test::Describe(test::StateOf(target)) << " at " << target
        << " where there was " << test::Describe(before);
    EXPECT_EQ(test::ReadText(outside_file), outside_text) << writer.what;
    for (const auto& entry : fs::directory_iterator(f.dir.path()))
      EXPECT_FALSE(entry.path().extension() == ".tmp") << writer.what << " left " << entry.path();
    if (pipe_reader >= 0) {
      char byte = 0;
      EXPECT_LT(::read(pipe_reader, &byte, 1), 1) << writer.what << " wrote into the pipe";
      ::close(pipe_reader);
    }
    if (what == "a name with ../") {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << writer.what << " wrote " << target;
      std::error_code ignored;
      fs::remove(target, ignored);
    }
  }
}

// --- the writers whose name is fixed

TEST(FileWriters, TheSettingsFile) {
  std::string settings_file;  // DEFAULT.DAT as the program writes it
  {
    ProgramFixture f;
    f.StoreSettings(f.Defaults());
    settings_file = test::ReadText(f.dir / config::kSettingsFileName);
  }
  RunWriterAgainstEveryCase({"the settings file",
                             config::kSettingsFileName,
                             "",
                             settings_file,
                             test::FixtureClock::kManual,
                             {},
                             [](Scene& s, const std::string&) {
                               config::Settings settings = s.f.Defaults();
                               settings.UpdateTime = 2;
                               config::SaveSettings(settings, s.f.dir.path());
                             }});
}

TEST(FileWriters, TheColourFile) {
  RunWriterAgainstEveryCase({"the colour file",
                             uikit::kColourFileName,
                             "",
                             std::string(128 * 15, '\0'),
                             test::FixtureClock::kManual,
                             {},
                             [](Scene& s, const std::string&) {
                               s.f.Key("\r");  // the fault box, when there is one
                               s.f.Key("\r");
                               uikit::SaveKitColours(s.f.kit);
                             }});
}

TEST(FileWriters, TheDataLogWhenLoggingStarts) {
  RunWriterAgainstEveryCase({"the data log", "GM122101.csv", "", "", test::FixtureClock::kManual,
                             [](Scene& s) {
                               s.f.Prepare(test::CycleSettings());
                               ASSERT_EQ(s.f.LoadFormsAndOpenLog(), "");
                               ASSERT_EQ(s.f.program.settings.LogFileName, "GM122101.csv");
                             },
                             [](Scene& s, const std::string&) {
                               s.f.program.log.LogState = std::string(logging::kLogOn);
                               logging::OpenDataLog(s.f.program.log, s.f.LogContext());
                               logging::CloseDataLog(s.f.program.log);
                             }});
}

TEST(FileWriters, ThePassLog) {
  RunWriterAgainstEveryCase({"the pass log",
                             std::string(pages::kPassLogName),
                             "",
                             std::string(pages::kPassLogHeader),
                             test::FixtureClock::kManual,
                             {},
                             [](Scene& s, const std::string&) {
                               pages::PassResults results{};
                               results[1] = 2.25f;
                               pages::AppendPassLog(s.f.dir.path(), results, s.f.clock);
                             }});
}

TEST(FileWriters, ThePlotPictureUnderItsFirstFreeName) {
  RunWriterAgainstEveryCase({"the picture G writes",
                             "GM122101-1.png",
                             "",
                             "",
                             test::FixtureClock::kManual,
                             {},
                             [](Scene& s, const std::string&) {
                               video::GraphicsScreen g;
                               plotter::WritePlotPicture(g, s.f.dir.path(), "GM122101");
                             }});
}

// --- the writers that take the name the user gives

// K, S in the plot view's layout editor; N to a question, a key for a box.
TEST(FileWriters, ThePlotLayoutSavedInTheLayoutEditor) {
  RunWriterAgainstEveryCase(
      {"the layout editor", "", "saved.plt", " 1 \r\n 66 \r\n", test::FixtureClock::kManual,
       [](Scene& s) {
         s.f.Start(test::PageSettings(2, 0.25f), test::FormFile::kShipped);
         s.f.input.keep_shown = false;
         test::WriteBytes(s.f.dir / "DEFAULT.PLT", BytesOf(" 1 \r\n 66 \r\n"));
       },
       [](Scene& s, const std::string& name) {
         ProgramFixture& f = s.f;
         f.Key("P", 500);
         f.Key("\r", 300);  // the default layout
         f.Key("x", 300);   // a short name: no log
         f.Key("\r", 20);
         f.Key("K", 500);
         f.Key("S", 500);
         for (std::size_t i = 0; i < name.size(); ++i) f.Key(std::string(1, name[i]), i ? 20 : 300);
         f.Key("\r", 100);
         f.Key("n", 500);  // no to a question, or the box closed
         f.Key("Q", 500);
         f.Key("\x1b", 500);
         f.Key("\x1b", 500);
         f.RunPages(4);
       }});
}

// The memory dump of one window, to the name typed at its first question; N to a question,
// a key for a box.
TEST(FileWriters, TheMemoryDump) {
  NEED_EMULATOR();
  RunWriterAgainstEveryCase(
      {"the memory dump", "", "dump.bin", "\x01\x02\x03", test::FixtureClock::kReal,
       [](Scene& s) {
         config::Settings settings = test::FixtureSettings(2, "GM122101.csv");
         settings.EcmMode = 0;
         s.f.Prepare(settings);
         s.ecm.emplace(std::vector<std::string>{"--ecm", "730"});
         s.f.Start();
         s.f.Connect(s.ecm->path());
       },
       [](Scene& s, const std::string& name) {
         for (const std::string& answer : {name, std::string("32768"), std::string("32775")}) {
           for (char c : answer) s.f.input.RealTimeKey(std::string(1, c));
           s.f.input.RealTimeKey("\r");
         }
         s.f.input.RealTimeKey("n");
         link::MemoryDumpPage(s.f.Cycle());
       }});
}

// `gmecm export LOG -o NAME`.
TEST(FileWriters, TheExportOfADataLog) {
  RunWriterAgainstEveryCase(
      {"gmecm export -o", "", "tidy.csv", "Time,Elapsed (s)\n", test::FixtureClock::kManual,
       [](Scene& s) {
         test::WriteBytes(s.f.dir / "GM122101.csv",
                          BytesOf("Date :12-21-2026 Time :10:00:00, 730, small\r\n"
                                  "Elapsed(s),Engine speed RPM\r\n     0.2500,  800\r\n"));
       },
       [](Scene& s, const std::string& name) {
         RunBinary(s.f.dir.path(), "export GM122101.csv -o " + ShellQuoted(name));
       }});
}

// `gmecm plot LOG --png NAME`.
TEST(FileWriters, ThePictureOfGmecmPlot) {
  RunWriterAgainstEveryCase(
      {"gmecm plot --png", "", "shot.png", "\x89PNG\r\n\x1a\n", test::FixtureClock::kManual,
       [](Scene& s) {
         test::WriteBytes(s.f.dir / "GM122101.csv",
                          BytesOf("Date :12-21-2026 Time :10:00:00, 730, small\r\n"
                                  "Elapsed(s),Engine speed RPM\r\n     0.2500,  800\r\n"));
       },
       [](Scene& s, const std::string& name) {
         RunBinary(s.f.dir.path(), "plot GM122101.csv --png " + ShellQuoted(name));
       }});
}

// A Brief ECM 730 log of one record, as `gmecm cells` reads it.
std::string BriefCellsLog() {
  std::string text = "Date :12-21-2026 Time :10:00:00, 730, small\r\nElapsed(s)";
  for (int slot = 64; slot <= 88; ++slot) text += ",V" + std::to_string(slot);
  text += "\r\n     0.2500";
  for (int slot = 64; slot <= 88; ++slot) text += ", 128";
  return text + "\r\n";
}

// `gmecm cells LOG --csv NAME` and `--png NAME`.
TEST(FileWriters, TheCellTableOfGmecmCells) {
  RunWriterAgainstEveryCase(
      {"gmecm cells --csv", "", "cells.csv", "Cell,Samples,", test::FixtureClock::kManual,
       [](Scene& s) { test::WriteBytes(s.f.dir / "GM122101.csv", BytesOf(BriefCellsLog())); },
       [](Scene& s, const std::string& name) {
         RunBinary(s.f.dir.path(), "cells GM122101.csv --csv " + ShellQuoted(name));
       }});
}

TEST(FileWriters, ThePictureOfGmecmCells) {
  RunWriterAgainstEveryCase(
      {"gmecm cells --png", "", "cells.png", "\x89PNG\r\n\x1a\n", test::FixtureClock::kManual,
       [](Scene& s) { test::WriteBytes(s.f.dir / "GM122101.csv", BytesOf(BriefCellsLog())); },
       [](Scene& s, const std::string& name) {
         RunBinary(s.f.dir.path(), "cells GM122101.csv --png " + ShellQuoted(name));
       }});
}

// Shift+F1 to a "file:" destination named as the user gave it on the command line (in the
// folder the program works in).
TEST(FileWriters, AScreenPrintToAFile) {
  RunWriterAgainstEveryCase({"a screen print to a file",
                             "",
                             "print.prn",
                             "\x0f\r\n",
                             test::FixtureClock::kManual,
                             {},
                             [](Scene& s, const std::string& name) {
                               const fs::path old_cwd = fs::current_path();
                               fs::current_path(s.f.dir.path());
                               peripherals::SendToPrinter("file:" + name, "\x0f\r\nscreen\r\n",
                                                          200);
                               fs::current_path(old_cwd);
                             }});
}

}  // namespace
}  // namespace gmecm
