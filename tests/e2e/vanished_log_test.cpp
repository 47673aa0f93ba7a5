// A data log deleted or replaced while the real binary writes it, on a live page and in
// `gmecm log`: the records after the event are in a new log under the next name, the
// program says so (row 2 and the status line; stderr, the summary and exit code 3), and no
// record is lost: a hard link the test keeps to the first log shows where it ended.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.hpp"
#include "logging/log_name.hpp"
#include "os/clock.hpp"
#include "shell/headless_log.hpp"
#include "support/app_session.hpp"
#include "support/emulator.hpp"
#include "support/log_process.hpp"
#include "support/pack_log.hpp"
#include "support/steady_time.hpp"
#include "support/temp_dir.hpp"

namespace gmecm {
namespace {

namespace fs = std::filesystem;

struct Event {
  const char* what;
  const char* said;  // what the program says happened to the first log
  std::function<void(const fs::path&)> act;
};

// A log of another day, which takes the first log's name in the "replaced" case.
const std::string kOtherLog =
    "Date :12-20-2026 Time :08:00:00, 730, small\r\nElapsed(s),V64\r\n     1.0000,    7\r\n";

std::vector<Event> Events() {
  return {
      {"deleted", " vanished", [](const fs::path& log) { fs::remove(log); }},
      {"replaced", " was replaced",
       [](const fs::path& log) {
         test::WriteBytes(log.parent_path() / "other.tmp",
                          std::vector<std::uint8_t>(kOtherLog.begin(), kOtherLog.end()));
         fs::rename(log.parent_path() / "other.tmp", log);
       }},
  };
}

// Waits until `done`, reading the emulator's log meanwhile so that its pipe never fills.
bool WaitUntil(test::Emulator& ecm, const std::function<bool()>& done, int timeout_ms = 15'000) {
  const std::int64_t end = test::SteadyMs() + timeout_ms;
  while (test::SteadyMs() < end) {
    ecm.ErrorOutput();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::size_t Records(const fs::path& log) {
  std::error_code error;
  if (!fs::exists(log, error)) return 0;
  return test::LoggedPackNumbers(log).size();
}

// The records of the kept first log and of the log that took over are the packs in a row:
// none lost, none twice.
void ExpectNoRecordLost(const fs::path& kept, const fs::path& next) {
  std::vector<int> packs = test::LoggedPackNumbers(kept);
  const std::size_t first_log = packs.size();
  const std::vector<int> after = test::LoggedPackNumbers(next);
  packs.insert(packs.end(), after.begin(), after.end());
  ASSERT_GT(first_log, 0u);
  ASSERT_GT(after.size(), 0u);
  for (std::size_t i = 1; i < packs.size(); ++i)
    EXPECT_EQ(packs[i], packs[i - 1] + 1)
        << "record " << i << (i == first_log ? ", the first of " : " of ") << "the logs";
}

// ECM 730 in ECM mode, Full logs, every record written at once.
void StoreSettings(const test::TempDir& dir) {
  test::StoreSettledFiles(dir.path());
  os::SystemClock clock;
  config::Settings s;
  config::LoadDefaultSettings(s, clock);
  s.EcmType = 2;
  s.EcmMode = 0;
  s.LogSize = 1;
  s.DiskBufferSize = 1;
  ASSERT_TRUE(config::SaveSettings(s, dir.path()).ok());
}

TEST(VanishedLog, WithoutATerminalTheRecordsGoOnInANewLogAndTheExitCodeSaysSo) {
  NEED_EMULATOR();
  for (const Event& e : Events()) {
    SCOPED_TRACE(e.what);
    test::TempDir dir;
    StoreSettings(dir);
    test::WritePackScript(dir / "packs.txt");
    const std::string link = (dir / "ttyECM").string();
    test::Emulator ecm(
        {"--ecm", "730", "--script", (dir / "packs.txt").string(), "--link", link, "--verbose"});
    ASSERT_FALSE(ecm.path().empty());
    const std::string prefix = logging::LogDayPrefix(os::SystemClock());
    const fs::path first = dir / (prefix + "01.csv"), next = dir / (prefix + "02.csv");

    test::LogProcess run({"--com1", link, "--update", "0.05", "--dir", dir.path().string()},
                         dir / "said.txt");
    ASSERT_TRUE(WaitUntil(ecm, [&] { return Records(first) >= 8; })) << run.Said();
    fs::create_hard_link(first, dir / "kept.csv");
    e.act(first);
    ASSERT_TRUE(WaitUntil(ecm, [&] { return Records(next) >= 8; })) << run.Said();
    run.Signal(SIGTERM);
    const std::optional<int> status = run.Wait(10'000);
    const std::string said = run.Said();
    ASSERT_TRUE(status && WIFEXITED(*status)) << said;
    EXPECT_EQ(WEXITSTATUS(*status), shell::kLogExitLogVanished) << said;
    const std::string name = first.filename().string(), then = next.filename().string();
    EXPECT_NE(said.find("gmecm log: " + name + e.said + ": now logging to " + then),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("closed ("), std::string::npos) << said;
    EXPECT_NE(
        said.find("; " + name + e.said + " while logging; the records after it went to " + then),
        std::string::npos)
        << said;
    ExpectNoRecordLost(dir / "kept.csv", next);
    EXPECT_TRUE(test::Lines(test::ReadText(next))[0].ends_with(", 730, big"));
    if (std::string(e.what) == "replaced") {
      EXPECT_EQ(test::ReadText(first), kOtherLog) << "what took the name is left alone";
    }
  }
}

TEST(VanishedLog, OnAPageTheRecordsGoOnInANewLogAndTheScreenSaysSo) {
  NEED_EMULATOR();
  for (const Event& e : Events()) {
    SCOPED_TRACE(e.what);
    test::TempDir dir;
    StoreSettings(dir);
    test::WritePackScript(dir / "packs.txt");
    test::Emulator ecm({"--ecm", "730", "--script", (dir / "packs.txt").string(), "--verbose"});
    ASSERT_FALSE(ecm.path().empty());
    const std::string prefix = logging::LogDayPrefix(os::SystemClock());
    const fs::path first = dir / (prefix + "01.csv"), next = dir / (prefix + "02.csv");

    test::AppSession s(dir, {"--com1", ecm.path()});
    ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
    ASSERT_TRUE(s.Press("1", "Keep pressing 1 until the program beeps")) << s.Vt().Text();
    ASSERT_TRUE(s.Press("1", "GM 730 ECM Link", 10000)) << s.Vt().Text();
    ASSERT_TRUE(s.Press("L", "saving to file : " + first.filename().string())) << s.Vt().Text();
    ASSERT_TRUE(WaitUntil(ecm, [&] { return Records(first) >= 6; })) << s.Vt().Text();
    fs::create_hard_link(first, dir / "kept.csv");
    e.act(first);
    const std::string notice =
        first.filename().string() + e.said + ": now logging to " + next.filename().string();
    ASSERT_TRUE(s.WaitFor(notice, 10'000)) << s.Vt().Text();
    EXPECT_TRUE(s.Shows("saving to file : " + next.filename().string())) << s.Vt().Text();
    ASSERT_TRUE(WaitUntil(ecm, [&] { return Records(next) >= 6; })) << s.Vt().Text();
    ASSERT_TRUE(s.Press("L", "Log:OFF")) << s.Vt().Text();
    EXPECT_TRUE(s.WaitUntil([&](const test::VtermScreen& v) { return !v.Shows(notice); }))
        << "the notice goes with its run\n"
        << s.Vt().Text();
    ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
    ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
    s.Type(" ");
    s.ExpectEndsWellAndGivesTheTerminalBack();
    ExpectNoRecordLost(dir / "kept.csv", next);
    if (std::string(e.what) == "replaced") {
      EXPECT_EQ(test::ReadText(first), kOtherLog) << "what took the name is left alone";
    }
  }
}

}  // namespace
}  // namespace gmecm
