#include "support/fixture_input.hpp"

#include <poll.h>

#include <algorithm>

#include "support/steady_time.hpp"

namespace gmecm::test {
namespace {
// Manual clock: simulated waiting allowed after the script ran out (a "Lock" notice takes
// seconds, a page loop a second a turn), and waits of any length (a wait of 0 ms moves no
// clock).
constexpr std::int64_t kIdleLimitMs = 10 * 60 * 1000;
constexpr int kIdleWaitLimit = 100'000;
// Polls without the clock moving that no honest loop needs.
constexpr int kSpinLimit = 100'000;
// Real clock: how long the program may go on waiting after the last key was given.
constexpr std::int64_t kRealIdleLimitMs = 30'000;
}  // namespace

void FixtureInput::RealTimeKey(std::string key, std::function<bool()> when) {
  keys_.push_back({std::move(key), std::move(when)});
}

void FixtureInput::KeepShown() {
  if (!keep_shown || screen_.Generation() == last_generation_) return;
  last_generation_ = screen_.Generation();
  shown.push_back(screen_);
}

std::optional<keys::InputEvent> FixtureInput::Poll() {
  if (watch) watch();
  if (!real_time_) {
    const std::int64_t now = clock_.MonotonicMicros();
    if (now != last_poll_micros_) {
      last_poll_micros_ = now;
      polls_at_that_time_ = 0;
    }
    if (++polls_at_that_time_ > kSpinLimit) throw Spinning();
  }
  KeepShown();
  std::optional<keys::InputEvent> event;
  if (!real_time_) {
    event = script_.Poll();
  } else if (RealTimeKeyReady()) {
    event.emplace(std::move(keys_.front().key));
    keys_.pop_front();
  }
  if (event) seen.push_back(screen_);
  return event;
}

void FixtureInput::WaitForInput(int max_ms, std::span<const int> wake_fds) {
  waits.push_back({max_ms, std::vector<int>(wake_fds.begin(), wake_fds.end())});
  KeepShown();
  if (real_time_) {
    WaitInRealTime(max_ms, wake_fds);
    return;
  }
  if (script_.Exhausted()) {
    idle_ms_ += max_ms;
    if (idle_ms_ > kIdleLimitMs || ++idle_waits_ > kIdleWaitLimit) throw ScriptEnded();
  }
  script_.WaitForInput(max_ms, wake_fds);
}

void FixtureInput::WaitInRealTime(int max_ms, std::span<const int> wake_fds) {
  if (RealTimeKeyReady()) return;
  // A key whose condition may come true while nothing else happens: look again soon.
  if (!keys_.empty()) max_ms = std::min(max_ms, 5);
  const std::int64_t now = SteadyMs();
  if (!keys_.empty() || idle_since_ms_ == 0) idle_since_ms_ = now;
  if (now - idle_since_ms_ > kRealIdleLimitMs) throw ScriptEnded();
  std::vector<pollfd> fds;
  for (int fd : wake_fds) fds.push_back({fd, POLLIN, 0});
  poll(fds.data(), fds.size(), max_ms);
}

}  // namespace gmecm::test
