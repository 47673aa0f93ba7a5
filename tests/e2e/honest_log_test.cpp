// A data log is evidence: every record in every file is a good pack the ECM sent, whole, in
// the order it came, no two records share an Elapsed, and no file is ever shortened or
// replaced, whatever starts and stops the log: L, Esc, F1, F2, the dump key, a lost link, a
// line that damages replies, a silent ECM, the end of `gmecm log --for` and SIGTERM. The
// virtual ECM sends distinct packs (--script) and logs each reply (--verbose), so the test
// knows every pack it sent and whether its checksum was good.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.hpp"
#include "link/acquisition_cycle.hpp"
#include "platform/clock.hpp"
#include "platform/key_decoder.hpp"
#include "shell/headless_log.hpp"
#include "support/emulator.hpp"
#include "support/log_process.hpp"
#include "support/pack_log.hpp"
#include "support/program_fixture.hpp"
#include "support/steady_time.hpp"

namespace gmecm {
namespace {

struct HeadlessCase {
  const char* what;
  std::vector<std::string> faults;  // of the emulator
  float disk_buffer;
  bool sigterm;  // else --for 3
};

TEST(HonestLog, WithoutATerminalEveryRecordIsAGoodPackWhateverEndsTheRun) {
  NEED_EMULATOR();
  const HeadlessCase cases[] = {
      {"--for", {}, 10, false},
      {"--for with a buffer of 1", {}, 1, false},
      {"SIGTERM", {}, 10, true},
      {"--for on a line that damages every second reply", {"--bad-checksum", "2"}, 10, false},
      {"SIGTERM on a line that damages every second reply", {"--bad-checksum", "2"}, 10, true},
      {"--for with the link lost at the end", {"--hangup-after", "12"}, 10, false},
      {"--for with the ignition off", {"--silent"}, 10, false},
  };
  for (const HeadlessCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    test::WritePackScript(dir / "packs.txt");
    const std::string link = (dir / "ttyECM").string();
    std::vector<std::string> args = {"--ecm",  "730", "--script", (dir / "packs.txt").string(),
                                     "--link", link,  "--verbose"};
    args.insert(args.end(), c.faults.begin(), c.faults.end());
    test::Emulator ecm(args);
    ASSERT_FALSE(ecm.path().empty());
    platform::SystemClock clock;
    config::Settings s;
    config::LoadDefaultSettings(s, clock);
    s.EcmType = 2;
    s.EcmMode = 0;
    s.DiskBufferSize = c.disk_buffer;
    ASSERT_TRUE(config::SaveSettings(s, dir.path()).ok());

    test::FolderWatch watch(dir.path());
    std::vector<std::string> run_args = {"--com1", link,    "--update",         "0.05",
                                         "--full", "--dir", dir.path().string()};
    if (!c.sigterm) run_args.insert(run_args.end(), {"--for", "3"});
    test::LogProcess run(run_args, dir / "said.txt");
    std::vector<std::vector<int>> sent;
    const std::int64_t start = test::SteadyMs();
    bool signalled = !c.sigterm;
    std::optional<int> status;
    while (!(status = run.Wait(20)) && test::SteadyMs() - start < 20'000) {
      sent = test::GoodPacksSent(ecm.ErrorOutput());
      if (!signalled && sent.size() >= 20) {
        run.Signal(SIGTERM);
        signalled = true;
      }
    }
    watch.Stop();
    const std::string said = run.Said();
    ASSERT_TRUE(status) << "still running\n" << said;
    ASSERT_TRUE(WIFEXITED(*status)) << said;
    EXPECT_EQ(WEXITSTATUS(*status), shell::kLogExitOk) << said;

    sent = test::GoodPacksSent(ecm.ErrorOutput());
    ASSERT_LT(sent.size(), static_cast<std::size_t>(test::kScriptedPacks));
    const test::LogCheck check = test::CheckLogs(dir.path(), sent);
    if (c.faults == std::vector<std::string>{"--silent"}) {
      EXPECT_EQ(check.records, 0);
    } else {
      EXPECT_GE(check.records, 10) << said;
    }
    // Every good pack is logged, and nothing else: the summary counts the records.
    EXPECT_NE(said.find(": " + std::to_string(check.records) + " packs logged"), std::string::npos)
        << check.records << " records\n"
        << said;
    EXPECT_EQ(check.faults, std::vector<std::string>{});
    EXPECT_EQ(watch.Faults(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace gmecm
