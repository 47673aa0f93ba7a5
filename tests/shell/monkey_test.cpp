// The monkey (support/monkey.hpp) through the whole program, offline and against the
// virtual ECM with a faulty line. GMECM_MONKEY_SEED, GMECM_MONKEY_KEYS and
// GMECM_MONKEY_ECM_KEYS give other seeds and longer runs (scripts/monkey.sh);
// GMECM_MONKEY_DEBUG=1 prints the screen as each start ended and where a key waited over
// half a second.
#include "support/monkey.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/emulator.hpp"
#include "support/steady_time.hpp"
#include "support/temp_dir.hpp"

namespace gmecm::test {
namespace {

long FromEnvironment(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

MonkeyPlan Plan(const char* keys_variable, long keys) {
  MonkeyPlan plan;
  plan.seed = static_cast<std::uint32_t>(FromEnvironment("GMECM_MONKEY_SEED", 20261224));
  plan.keys = FromEnvironment(keys_variable, keys);
  return plan;
}

void Expect(const MonkeyPlan& plan, const MonkeyReport& report, std::int64_t started_ms,
            std::int64_t longest_wait_ms, bool exits) {
  const double seconds = static_cast<double>(SteadyMs() - started_ms) / 1000.0;
  std::printf(
      "monkey: seed %u, %ld keys in %d starts (%d through the exit screen), %.0f keys/s, "
      "longest wait for a key %lld ms\n",
      plan.seed, report.keys, report.starts, report.exits,
      static_cast<double>(report.keys) / seconds, static_cast<long long>(report.longest_wait_ms));
  EXPECT_TRUE(report.problems.empty())
      << "seed " << plan.seed << ": " << (report.problems.empty() ? "" : report.problems.front());
  EXPECT_GE(report.keys, plan.keys) << "every key was taken, seed " << plan.seed;
  if (exits) {
    EXPECT_GT(report.exits, 0) << "some starts ended through the exit screen";
  }
  EXPECT_LE(report.longest_wait_ms, longest_wait_ms) << "a key waited, seed " << plan.seed;
}

// On the manual clock: a key waits for nothing but the program's own waits, so the bound is
// the one a user feels (a second) and holds however loaded the machine is.
TEST(Monkey, RandomKeysThroughEveryScreenOffline) {
  const MonkeyPlan plan = Plan("GMECM_MONKEY_KEYS", 17'000);
  const std::int64_t started = SteadyMs();
  Expect(plan, RunMonkey(plan), started, 1000, true);
}

// On the real clock against a line that damages replies: the bound only catches a hang.
TEST(Monkey, RandomKeysAgainstTheVirtualEcmWithFaults) {
  NEED_EMULATOR();
  TempDir dir;
  MonkeyPlan plan = Plan("GMECM_MONKEY_ECM_KEYS", 3'000);
  plan.device = (dir / "ecm").string();
  Emulator ecm({"--ecm", "730", "--drive", "--stray-bytes", "3/5", "--bad-checksum", "13",
                "--truncate", "30/29", "--link", plan.device});
  const std::int64_t started = SteadyMs();
  Expect(plan, RunMonkey(plan), started, 5000, false);
}

}  // namespace
}  // namespace gmecm::test
