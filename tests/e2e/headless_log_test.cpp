// `gmecm log` as a board in the car runs it: the real binary without a terminal against the
// virtual ECM, an unplug and comeback of the adapter in the middle, SIGTERM at the end.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.hpp"
#include "logging/log_name.hpp"
#include "os/clock.hpp"
#include "shell/headless_log.hpp"
#include "support/emulator.hpp"
#include "support/log_process.hpp"
#include "support/program_fixture.hpp"
#include "support/steady_time.hpp"
#include "support/temp_dir.hpp"
#include "support/test_label.hpp"

namespace gmecm::shell {
namespace {

constexpr int kScriptPacks = 250;
constexpr int kRpmByte = 11;  // ECM 730: engine speed / 25

// One pack per line; byte 11 counts 1..250, so the engine speed column says which it was.
void WriteScript(const std::filesystem::path& path) {
  std::ofstream out(path);
  for (int n = 1; n <= kScriptPacks; ++n) {
    for (int byte = 1; byte <= 63; ++byte) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X ", byte == kRpmByte ? n : 0);
      out << hex;
    }
    out << "\n";
  }
}

// Runs the binary with `args`, stdin from /dev/null, stdout and stderr into `err`; files it
// writes grow to `file_limit` bytes at most when that is not 0 (a disk that fills up).
pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& err,
            rlim_t file_limit = 0) {
  test::RequireLabel("runs the gmecm binary", {"e2e"});
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (file_limit != 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{file_limit, file_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  const int null_fd = open("/dev/null", O_RDONLY);
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (null_fd < 0 || err_fd < 0) _exit(126);
  dup2(null_fd, 0);
  dup2(err_fd, 1);
  dup2(err_fd, 2);
  setsid();  // no controlling terminal
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

int WaitForExit(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 600; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  ADD_FAILURE() << "gmecm log did not end after SIGTERM";
  return status;
}

// The widths of a record's fields: the pictures the log writes them in (0 for a value
// that overflowed its picture).
std::vector<std::size_t> FieldWidths(const std::string& line) {
  std::vector<std::size_t> widths;
  for (const std::string& field : test::CsvColumns(line))
    widths.push_back(field.starts_with("%") ? 0 : field.size());
  return widths;
}

// Whether two records are written in the same pictures, where both values fit theirs.
bool SamePictures(const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != 0 && b[i] != 0 && a[i] != b[i]) return false;
  return true;
}

TEST(HeadlessLog, LogsEveryGoodPackThroughAnUnplugAndClosesTheFileOnSigterm) {
  NEED_EMULATOR();
  test::TempDir dir;
  WriteScript(dir / "packs.txt");
  const std::string link = (dir / "ttyECM").string();
  // The adapter goes away after 70 replies and is back two seconds later.
  test::Emulator ecm({"--ecm", "730", "--script", (dir / "packs.txt").string(), "--link", link,
                      "--hangup-after", "70", "--reopen-after", "2000"});
  ASSERT_FALSE(ecm.path().empty());

  const std::filesystem::path err = dir / "stderr.txt";
  const pid_t pid = Spawn({GMECM_BINARY, "log", "--com1", link, "--ecm", "730", "--update", "0.1",
                           "--brief", "--dir", dir.path().string()},
                          err);
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(ecm.NextPath(20'000).empty()) << "the device did not come back";
  // Packs come again, and some fifty more after the 70 before the unplug reach the disk.
  const auto lines_on_disk = [&] {
    std::size_t lines = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().extension() == ".csv")
        lines += test::Lines(test::ReadText(entry.path())).size();
    return lines;
  };
  EXPECT_TRUE(test::WaitUntil(
      [&] {
        return test::ReadText(err).find("data packs again after") != std::string::npos &&
               lines_on_disk() >= 2 + 120;
      },
      30'000, 50))
      << test::ReadText(err);
  kill(pid, SIGTERM);
  const int status = WaitForExit(pid);
  const std::string said = test::ReadText(err);
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;

  // stderr tells the story in order.
  std::size_t at = 0;
  for (const char* event : {"logging ECM 730 on COM1", "data packs coming", "was disconnected",
                            "data packs again after", "stopped by SIGTERM", "closed ("}) {
    const std::size_t found = said.find(event, at);
    EXPECT_NE(found, std::string::npos) << "'" << event << "' in:\n" << said;
    if (found != std::string::npos) at = found;
  }

  // The live page's log of the same settings, for its header and record format.
  test::ProgramFixture page;
  config::Settings s = test::FixtureSettings(2, "GM122101.csv");
  s.LogSize = 0;
  s.DiskBufferSize = 1;
  page.Start(s, test::FormFile::kShipped);
  ASSERT_EQ(page.StartLogging(), "");
  page.LogCycle();
  ASSERT_EQ(page.StopLogging(), "");
  const std::vector<std::string> page_lines = page.LogLines("GM122101.csv");

  std::vector<std::filesystem::path> logs;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().extension() == ".csv") logs.push_back(entry.path());
  ASSERT_EQ(logs.size(), 1u) << said;
  const std::vector<std::string> lines = test::Lines(test::ReadText(logs[0]));
  ASSERT_GT(lines.size(), 100u) << said;
  EXPECT_TRUE(lines[0].starts_with("Date :")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(", 730, small")) << lines[0];
  EXPECT_EQ(lines[1], page_lines[1]);
  EXPECT_EQ(lines.back(), "") << "the run is closed by an empty line";

  // Every pack in order, none twice, none left out, the unplug included.
  const std::vector<std::size_t> widths = FieldWidths(page_lines[2]);
  int previous = 0;
  float last_elapsed = -1;
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_TRUE(SamePictures(FieldWidths(lines[i]), widths)) << page_lines[2];
    const std::vector<std::string> fields = test::CsvColumns(lines[i]);
    const float elapsed = std::stof(fields[0]);
    EXPECT_GT(elapsed, last_elapsed);
    last_elapsed = elapsed;
    const int pack = std::stoi(fields[1]) / 25;
    if (previous != 0) {
      EXPECT_EQ(pack, previous % kScriptPacks + 1);
    }
    previous = pack;
  }
}

TEST(HeadlessLog, AFullDiskEndsTheRunWithWordsAndKeepsWholeRecords) {
  NEED_EMULATOR();
  test::TempDir dir;
  const std::string link = (dir / "ttyECM").string();
  test::Emulator ecm({"--ecm", "165", "--link", link});
  ASSERT_FALSE(ecm.path().empty());
  const std::filesystem::path err = dir / "stderr.txt";
  const pid_t pid = Spawn({GMECM_BINARY, "log", "--com1", link, "--ecm", "165", "--update", "0.05",
                           "--full", "--dir", dir.path().string(), "--for", "60"},
                          err, 6000);
  ASSERT_GT(pid, 0);
  const int status = WaitForExit(pid);
  const std::string said = test::ReadText(err);
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WEXITSTATUS(status), kLogExitFailed) << said;
  EXPECT_NE(said.find("Logging stopped"), std::string::npos) << said;
  EXPECT_NE(said.find("GM"), std::string::npos) << said;

  std::vector<std::filesystem::path> logs;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().extension() == ".csv") logs.push_back(entry.path());
  ASSERT_EQ(logs.size(), 1u) << said;
  const std::string text = test::ReadText(logs[0]);
  EXPECT_TRUE(text.ends_with("\r\n")) << "a half record was left";
  EXPECT_GT(test::Lines(text).size(), 3u) << "the records before the disk filled are kept";
}

// A form file whose items hold escape sequences (a window title): gmecm log quotes them on
// stderr escaped, so nothing of the file reaches the terminal raw.
TEST(HeadlessLog, AFormFilesBytesReachStderrEscaped) {
  test::TempDir dir;
  std::string form =
      test::ReadText(std::filesystem::path(GMECM_SOURCE_DIR) / "forms" / "730form.dat");
  form = "\x1b]0;owned\x07" + form.substr(form.find(','));
  test::WriteBytes(dir / "730form.dat", std::vector<std::uint8_t>(form.begin(), form.end()));
  const pid_t pid = Spawn({GMECM_BINARY, "log", "--com1", (dir / "none").string(), "--ecm", "730",
                           "--dir", dir.path().string(), "--for", "1"},
                          dir / "said.txt");
  WaitForExit(pid);
  const std::string said = test::ReadText(dir / "said.txt");
  EXPECT_NE(said.find("\"\\x1b]0;owned\\x07\""), std::string::npos) << said;
  EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
  EXPECT_EQ(said.find('\x07'), std::string::npos) << said;
}

// Every name of the day holds a log (01..98, and 99 beside them): the run starts no log,
// says why and ends with 1, and every file in the folder stays as it was.
TEST(HeadlessLog, OnAFullDayItWritesNothingAndSaysSo) {
  NEED_EMULATOR();
  test::TempDir dir;
  const std::string link = (dir / "ttyECM").string();
  test::Emulator ecm({"--ecm", "730", "--link", link});
  ASSERT_FALSE(ecm.path().empty());
  os::SystemClock clock;
  config::Settings s;
  config::LoadDefaultSettings(s, clock);
  s.EcmType = 2;
  s.EcmMode = 0;
  ASSERT_TRUE(config::SaveSettings(s, dir.path()).ok());
  const std::string prefix = logging::LogDayPrefix(clock);
  const std::string day_log = "Date :" + os::DateText(clock) +
                              " Time :08:00:00, 730, small\r\nElapsed(s),V64\r\n"
                              "     0.2500,  800\r\n\r\n";
  for (int n = 1; n <= 99; ++n)
    test::WriteBytes(dir / logging::LogFileNameOf(prefix, n),
                     std::vector<std::uint8_t>(day_log.begin(), day_log.end()));
  const std::vector<std::uint8_t> settings_before = test::ReadBytes(dir / "DEFAULT.DAT");
  const std::vector<std::string> entries_before = dir.Entries();

  test::LogProcess run({"--com1", link, "--dir", dir.path().string(), "--for", "2"},
                       dir / "said.txt");
  const std::optional<int> status = run.Wait(20'000);
  const std::string said = run.Said();
  ASSERT_TRUE(status && WIFEXITED(*status)) << said;
  EXPECT_EQ(WEXITSTATUS(*status), kLogExitFailed) << said;
  EXPECT_NE(said.find(logging::kNoRoomMessage), std::string::npos) << said;
  EXPECT_NE(said.find("Logging is off"), std::string::npos) << said;
  for (int n = 1; n <= 99; ++n)
    EXPECT_EQ(test::ReadText(dir / logging::LogFileNameOf(prefix, n)), day_log) << n;
  EXPECT_EQ(test::ReadBytes(dir / "DEFAULT.DAT"), settings_before);
  std::vector<std::string> entries = dir.Entries();
  std::erase(entries, std::string(".gmecm.lock"));
  std::erase(entries, std::string("said.txt"));
  EXPECT_EQ(entries, entries_before);
}

// An ECM that drips its reply, a byte every 500 ms, keeps each byte inside the byte
// time-out, so one data pack takes 33 s. --for ends the run at its time all the same: the
// exchange in progress is cut there.
TEST(HeadlessLog, ForIsADeadlineThatCutsAnExchangeInProgress) {
  NEED_EMULATOR();
  test::TempDir dir;
  const std::string link = (dir / "ttyECM").string();
  test::Emulator ecm({"--ecm", "730", "--drip", "500", "--link", link});
  ASSERT_FALSE(ecm.path().empty());
  test::LogProcess run({"--com1", link, "--ecm", "730", "--dir", dir.path().string(), "--for", "3"},
                       dir / "said.txt");
  // Functional bound only: the run took 34 s while the time was looked at between exchanges.
  const std::optional<int> status = run.Wait(20'000);
  std::cout << "gmecm log --for 3 against an ECM that drips its reply ran " << run.RunMs()
            << " ms\n";
  ASSERT_TRUE(status) << "still running after 20 s\n" << run.Said();
  ASSERT_TRUE(WIFEXITED(*status)) << run.Said();
  EXPECT_EQ(WEXITSTATUS(*status), kLogExitOk) << run.Said();
  EXPECT_NE(run.Said().find("the time is up: 0 packs logged"), std::string::npos) << run.Said();
}

// A --dir that cannot be made (a file stands where a parent folder would be) is said once
// and ends the run with 1, before anything else is tried.
TEST(HeadlessLog, ADirThatCannotBeMadeIsSaidOnce) {
  test::TempDir dir;
  test::WriteBytes(dir / "card", {'x'});
  const std::string logs = (dir / "card").string() + "/gmecm";
  const pid_t pid = Spawn({GMECM_BINARY, "log", "--com1", (dir / "none").string(), "--ecm", "730",
                           "--dir", logs, "--for", "1"},
                          dir / "said.txt");
  const int status = WaitForExit(pid);
  const std::string said = test::ReadText(dir / "said.txt");
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WEXITSTATUS(status), kLogExitFailed) << said;
  EXPECT_EQ(said, "gmecm log: Cannot make the folder " + logs +
                      ": a part of the path is not a folder.\n");
}

// gmecm log loads none of the desktop's libraries, nor those of sound and pictures: the
// window, the sound card, sixel and PNG pictures live in modules of their own (os/module),
// which only a window, a sound or a picture loads.
TEST(HeadlessLog, MapsNoneOfTheDesktopsLibraries) {
  test::TempDir dir;
  test::LogProcess run({"--com1", (dir / "none").string(), "--ecm", "730", "--dir",
                        dir.path().string(), "--for", "5"},
                       dir / "said.txt");
  // Up and waiting for its adapter: every library it loads at start is in.
  const auto waiting = [&] {
    return std::filesystem::exists(dir / "said.txt") &&
           run.Said().find("waiting for it") != std::string::npos;
  };
  for (int i = 0; i < 200 && !waiting(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(waiting());
  const std::string maps = test::ReadText("/proc/" + std::to_string(run.pid()) + "/maps");
  ASSERT_FALSE(maps.empty());
  for (const char* library :
       {"libSDL2", "libX11", "libxcb", "libwayland", "libpulse", "libdbus", "gmecm-window",
        "libasound", "gmecm-sound", "libsixel", "gmecm-sixel", "libpng", "libz.", "gmecm-png"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped:\n" << maps;
  run.Signal(SIGTERM);
  EXPECT_TRUE(run.Wait(10000)) << run.Said();
}

TEST(HeadlessLog, EcmAutoLogsFromTheTypeThatAnswersWhateverTheSettingSays) {
  NEED_EMULATOR();
  struct Case {
    const char* name;
    std::vector<std::string> emulator;
    float stored;        // the ECM type DEFAULT.DAT holds
    const char* said;    // what it says it found
    const char* header;  // the type on the data log's first line
  };
  const Case cases[] = {
      {"a 165, stored a 730", {"--ecm", "165"}, 2, "An ECM 165 answers (PROM ID 4660)", ", 165, "},
      {"a 730 with the CCM, stored a 165",
       {"--ecm", "730", "--chatter", "20"},
       1,
       "An ECM 730 answers (PROM ID 4660)",
       ", 730, "},
      {"an LT1 with chatter, stored a 165",
       {"--ecm", "lt1", "--chatter", "10"},
       1,
       "A '93 LT1 answers (PROM ID 4660)",
       ", LT1, "},
      {"a quiet F4 line, stored a 165",
       {"--ecm", "730"},
       1,
       "An ECM 730 or a '93 LT1 answers (PROM ID 4660); the line does not tell which: logging "
       "as ECM 730",
       ", 730, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    os::SystemClock clock;
    config::Settings settings;
    config::LoadDefaultSettings(settings, clock);
    settings.EcmType = c.stored;
    ASSERT_TRUE(config::SaveSettings(settings, dir.path()).ok());
    test::Emulator ecm(c.emulator);
    test::LogProcess run(
        {"--com1", ecm.path(), "--ecm", "auto", "--dir", dir.path().string(), "--for", "2"},
        dir / "said.txt");
    const std::optional<int> status = run.Wait(60'000);
    ASSERT_TRUE(status) << run.Said();
    ASSERT_TRUE(WIFEXITED(*status)) << run.Said();
    EXPECT_EQ(WEXITSTATUS(*status), kLogExitOk) << run.Said();
    EXPECT_NE(run.Said().find(std::string("gmecm log: ") + c.said + "\n"), std::string::npos)
        << run.Said();
    EXPECT_EQ(run.Said().find(" 0 packs logged"), std::string::npos) << run.Said();
    bool found_log = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().extension() != ".csv") continue;
      found_log = true;
      std::ifstream in(entry.path());
      std::string first;
      std::getline(in, first);
      EXPECT_NE(first.find(c.header), std::string::npos) << first;
    }
    EXPECT_TRUE(found_log);
  }
}

}  // namespace
}  // namespace gmecm::shell
