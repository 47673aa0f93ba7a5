// Two instances of the real binary in one folder, each on a pseudo-terminal with its own
// virtual ECM, and `gmecm log` beside them: the first to log holds the folder; the others
// say which process logs there and do not log, and the first one's log loses nothing. Once
// it has stopped, the second logs, under the next name.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.hpp"
#include "os/clock.hpp"
#include "shell/headless_log.hpp"
#include "support/app_session.hpp"
#include "support/emulator.hpp"
#include "support/log_process.hpp"
#include "support/pack_log.hpp"
#include "support/steady_time.hpp"
#include "support/temp_dir.hpp"
#include "uikit/colours.hpp"

namespace gmecm {
namespace {

// Settings and colours in place: ECM 730 in ECM mode, Full logs through a buffer of 10.
void PrepareDirectory(const test::TempDir& dir) {
  test::StoreSettledFiles(dir.path());
  os::SystemClock clock;
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  settings.EcmType = 2;
  settings.EcmMode = 0;
  settings.LogSize = 1;
  settings.DiskBufferSize = 10;
  ASSERT_TRUE(config::SaveSettings(settings, dir.path()).ok());
}

// From the splash screen to page 1 through the link test.
void OpenPageOne(test::AppSession& s) {
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("1", "Keep pressing 1 until the program beeps")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("1", "GM 730 ECM Link", 10000)) << s.Vt().Text();
}

TEST(TwoInstances, TheFirstToLogHoldsTheFolderAndTheOthersSayWhoLogs) {
  NEED_EMULATOR();
  test::TempDir dir;
  PrepareDirectory(dir);
  test::WritePackScript(dir / "packs.txt");
  test::Emulator first_ecm({"--ecm", "730", "--script", (dir / "packs.txt").string(), "--verbose"});
  test::Emulator second_ecm({"--ecm", "730"});
  test::Emulator third_ecm({"--ecm", "730"});
  ASSERT_FALSE(first_ecm.path().empty() || second_ecm.path().empty() || third_ecm.path().empty());
  test::FolderWatch watch(dir.path());

  test::AppSession first(dir, {"--com1", first_ecm.path()});
  OpenPageOne(first);
  ASSERT_TRUE(first.Press("L", "saving to file : GM")) << first.Vt().Text();
  const std::size_t sent_before_log = test::GoodPacksSent(first_ecm.ErrorOutput()).size();
  const std::string holder = "(process " + std::to_string(first.Process().Pid()) + ")";

  test::AppSession second(dir, {"--com1", second_ecm.path()});
  OpenPageOne(second);
  ASSERT_TRUE(second.Press("L", "is logging in")) << second.Vt().Text();
  EXPECT_TRUE(second.Shows(holder)) << second.Vt().Text();
  EXPECT_TRUE(second.Shows("Logging is off")) << second.Vt().Text();
  // Its screens still work: the box goes, the page goes on without a log.
  second.Type("\r");
  EXPECT_TRUE(second.WaitUntil([](const test::VtermScreen& v) {
    return !v.Shows("is logging in");
  })) << second.Vt().Text();
  EXPECT_TRUE(second.Shows("Log:OFF")) << second.Vt().Text();

  test::LogProcess headless({"--com1", third_ecm.path(), "--dir", dir.path().string()},
                            dir / "said.txt");
  const std::optional<int> status = headless.Wait(10'000);
  ASSERT_TRUE(status) << headless.Said();
  ASSERT_TRUE(WIFEXITED(*status)) << headless.Said();
  EXPECT_EQ(WEXITSTATUS(*status), shell::kLogExitFailed) << headless.Said();
  EXPECT_NE(headless.Said().find(holder + " is logging in this folder"), std::string::npos)
      << headless.Said();

  // The first logs on until ten good packs more than it had when it started are sent.
  EXPECT_TRUE(test::WaitUntil(
      [&] { return test::GoodPacksSent(first_ecm.ErrorOutput()).size() >= sent_before_log + 10; },
      15'000, 20));
  ASSERT_TRUE(first.Press("L", "Log:OFF")) << first.Vt().Text();
  const test::LogCheck check =
      test::CheckLogs(dir.path(), test::GoodPacksSent(first_ecm.ErrorOutput()));
  EXPECT_GE(check.records, 8);
  EXPECT_EQ(check.skipped, 0) << "good packs left out";
  EXPECT_EQ(check.faults, std::vector<std::string>{});

  // The folder is free again: the second one logs, under the next name of the day.
  ASSERT_TRUE(second.Press("L", "saving to file : GM")) << second.Vt().Text();
  EXPECT_TRUE(second.Shows("02.csv")) << second.Vt().Text();
  ASSERT_TRUE(second.Press("L", "Log:OFF")) << second.Vt().Text();

  for (test::AppSession* s : {&first, &second}) {
    ASSERT_TRUE(s->Press("\x1b", "Make your choice ...")) << s->Vt().Text();
    ASSERT_TRUE(s->Press("9", "Thanks for using the program.")) << s->Vt().Text();
    s->Type(" ");
    s->ExpectEndsWellAndGivesTheTerminalBack();
  }
  watch.Stop();
  EXPECT_EQ(watch.Faults(), std::vector<std::string>{});
}

}  // namespace
}  // namespace gmecm
