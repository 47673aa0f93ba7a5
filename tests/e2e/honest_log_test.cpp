// A data log is evidence: every record in every file is a good pack the ECM sent, whole, in
// the order it came, no two records share an Elapsed, and no file is ever shortened or
// replaced, whatever starts and stops the log: L, Esc, F1, F2, the dump key, a lost link, a
// line that damages replies, a silent ECM, the end of `gmecm log --for` and SIGTERM. The
// virtual ECM sends distinct packs (--script) and logs each reply (--verbose), so the test
// knows every pack it sent and whether its checksum was good.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/settings.hpp"
#include "keys/key_decoder.hpp"
#include "link/acquisition_cycle.hpp"
#include "os/clock.hpp"
#include "shell/headless_log.hpp"
#include "support/emulator.hpp"
#include "support/log_process.hpp"
#include "support/pack_log.hpp"
#include "support/program_fixture.hpp"
#include "support/steady_time.hpp"

namespace gmecm {
namespace {

using Keys = std::function<void(test::ProgramFixture&)>;

// Records enough to fill a buffer of 10 and leave some in it at the stop.
constexpr float kPacksBeforeTheStop = 14;

struct PageCase {
  const char* what;
  std::vector<std::string> faults;  // of the emulator
  float disk_buffer;
  float datalog_mode;
  Keys keys;  // after L, which starts the log at the first good pack
};

// The failed exchanges `gmecm log` said it came back from ("data packs again after 3
// failed exchanges").
int FailedExchangesSaid(const std::string& said) {
  constexpr std::string_view kAgain = "data packs again after ";
  int failed = 0;
  for (std::size_t at = said.find(kAgain); at != std::string::npos; at = said.find(kAgain, at + 1))
    failed += std::stoi(said.substr(at + kAgain.size()));
  return failed;
}

// The data pack replies the virtual ECM sent beyond the `exchanges` the program made: those
// to requests it read twice. (When the program reopens the port after a failed exchange
// while the rest of a reply is still coming, the pseudo-terminal may hand the virtual ECM
// a request again; the program never asked for that reply, and the exchange it falls
// into fails.)
int UnaskedReplies(test::Emulator& ecm, float exchanges) {
  return std::max(0, ecm.RequestCount("F4 57 01 00 B4") - static_cast<int>(exchanges));
}

bool Packs(test::ProgramFixture& f, float count) {
  return f.program.cycle.GoodPackCount >= count;
}

// `key` once the log has taken its packs, then Esc once the log is off, to leave the page.
Keys StopWith(const std::string& key) {
  return [key](test::ProgramFixture& f) {
    f.input.RealTimeKey(key, [&f] { return Packs(f, kPacksBeforeTheStop); });
    f.input.RealTimeKey("\x1B", [&f] { return !logging::IsLogging(f.program.log); });
  };
}

TEST(HonestLog, OnThePagesEveryRecordIsAGoodPackWhateverStopsTheLog) {
  NEED_EMULATOR();
  const PageCase cases[] = {
      {"L", {}, 10, 0, StopWith("L")},
      {"L with a buffer of 1", {}, 1, 0, StopWith("L")},
      {"Esc", {}, 10, 0, StopWith("\x1B")},
      {"F1", {}, 10, 0, StopWith(keys::ExtendedKey(59))},
      {"F2", {}, 10, 0, StopWith(keys::ExtendedKey(60))},
      {"the dump key, Esc at its first question",
       {},
       10,
       0,
       [](test::ProgramFixture& f) {
         f.input.RealTimeKey("D", [&f] { return Packs(f, kPacksBeforeTheStop); });
         f.KeyWhenShown("\x1B", " Filename (default='dump.bin')", nullptr);
         f.input.RealTimeKey("\x1B", [&f] { return !f.program.cycle.DumpRunning; });
       }},
      {"Esc right after a reply that failed its checksum",
       {"--bad-checksum", "3"},
       10,
       0,
       [](test::ProgramFixture& f) {
         f.input.RealTimeKey("\x1B", [&f] {
           return Packs(f, kPacksBeforeTheStop) && f.program.link.LinkStatus == 3;
         });
       }},
      {"L while the link is lost",
       {"--hangup-after", "20", "--reopen-after", "1500"},
       10,
       0,
       [](test::ProgramFixture& f) {
         f.input.RealTimeKey("L", [&f] { return f.program.cycle.FailedInRow >= 2; });
         f.input.RealTimeKey("\x1B", [&f] { return !logging::IsLogging(f.program.log); });
       }},
      {"three runs appended to one file",
       {"--bad-checksum", "4"},
       10,
       1,
       [](test::ProgramFixture& f) {
         for (int run = 1; run <= 3; ++run) {
           const float packs = kPacksBeforeTheStop * static_cast<float>(run);
           f.input.RealTimeKey("L", [&f, packs] { return Packs(f, packs); });
           if (run < 3) f.input.RealTimeKey("L", [&f, packs] { return Packs(f, packs + 4); });
         }
         f.input.RealTimeKey("\x1B", [&f] { return Packs(f, 3 * kPacksBeforeTheStop + 2); });
       }},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramFixture f(test::FixtureClock::kReal);
    test::WritePackScript(f.dir / "packs.txt");
    const std::string link = (f.dir / "ttyECM").string();
    std::vector<std::string> args = {"--ecm",  "730", "--script", (f.dir / "packs.txt").string(),
                                     "--link", link,  "--verbose"};
    args.insert(args.end(), c.faults.begin(), c.faults.end());
    test::Emulator ecm(args);
    ASSERT_FALSE(ecm.path().empty());
    config::Settings s = test::FixtureSettings(2, "GM122101.csv");
    s.EcmMode = 0;
    s.LogSize = 1;
    s.UpdateTime = 0.05f;
    s.DiskBufferSize = c.disk_buffer;
    s.DatalogMode = c.datalog_mode;
    f.Start(s, test::FormFile::kShipped);
    f.Connect(link);
    // The emulator's log is read as it grows, so that its pipe never fills.
    f.on_poll = [&ecm] { ecm.ErrorOutput(); };
    test::FolderWatch watch(f.dir.path());
    f.input.RealTimeKey("L");
    c.keys(f);
    f.RunPages(1);
    watch.Stop();

    EXPECT_FALSE(logging::IsLogging(f.program.log));
    const std::vector<std::vector<int>> sent = test::GoodPacksSent(ecm.ErrorOutput());
    ASSERT_LT(sent.size(), static_cast<std::size_t>(test::kScriptedPacks));
    const test::LogCheck check = test::CheckLogs(f.dir.path(), sent);
    EXPECT_GE(check.records, 10);
    // A good pack is left out only for an exchange the program counted as failed, or as a
    // reply to a request the program never sent: on a busy machine a reply the virtual ECM
    // sent in time may reach the program after its time-out, and what never came cannot be
    // logged; and around the reopened port after a failure the virtual ECM may read a
    // request twice (UnaskedReplies).
    const int unasked = UnaskedReplies(ecm, f.program.cycle.ExchangeCount);
    EXPECT_LE(check.skipped, static_cast<int>(f.program.cycle.ErrorCount) + unasked)
        << "good packs left out";
    EXPECT_EQ(check.faults, std::vector<std::string>{});
    EXPECT_EQ(watch.Faults(), std::vector<std::string>{});
  }
}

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
    os::SystemClock clock;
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
    // Left out only where the run said it came back after failed exchanges, or as a reply
    // to a request the run never sent (as above; the run made as many exchanges as it
    // logged packs and said failed ones, at least).
    const int failed = FailedExchangesSaid(said);
    const int unasked = UnaskedReplies(ecm, static_cast<float>(check.records + failed));
    EXPECT_LE(check.skipped, failed + unasked) << "good packs left out\n" << said;
    EXPECT_EQ(check.faults, std::vector<std::string>{});
    EXPECT_EQ(watch.Faults(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace gmecm
