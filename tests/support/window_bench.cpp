/*
 * Copies the screen at each look for input and turns endless loops into exceptions. Poll and
 * WaitForInput both call Watch before they hand on to the script, and ScreensWith later searches
 * the copies with FindRow and FindOnRow. Poll limits calls at one clock time, WaitForInput the
 * waiting once the script is exhausted.
 */
#include "support/window_bench.hpp"

namespace gmecm::test {
namespace {
// Simulated waiting allowed after the script ran out (a "Lock" notice takes seconds).
constexpr std::int64_t kIdleLimitMs = 10 * 60 * 1000;
// Polls without the clock moving that no honest loop needs.
constexpr int kSpinLimit = 100'000;
}  // namespace

void WaitWatcher::Watch() {
  if (screen_.Generation() == last_generation_) return;
  last_generation_ = screen_.Generation();
  shown.push_back(screen_);
}

std::optional<platform::InputEvent> WaitWatcher::Poll() {
  const std::int64_t now = clock_.MonotonicMicros();
  if (now != last_poll_micros_) {
    last_poll_micros_ = now;
    polls_at_that_time_ = 0;
  }
  if (++polls_at_that_time_ > kSpinLimit) throw Spinning();
  Watch();
  return script_.Poll();
}

void WaitWatcher::WaitForInput(int max_ms, std::span<const int> wake_fds) {
  Watch();
  if (script_.Exhausted()) {
    // The sum runs over all idle waits: with waits of 1000 ms the 601st throws.
    idle_ms_ += max_ms;
    if (idle_ms_ > kIdleLimitMs) throw ScriptEnded();
  }
  script_.WaitForInput(max_ms, wake_fds);
}

// The pointers lead into input.shown, so use them before another screen is recorded.
std::vector<const platform::TextScreen*> WindowBench::ScreensWith(const std::string& text) const {
  std::vector<const platform::TextScreen*> found;
  for (const platform::TextScreen& s : input.shown) {
    if (FindRow(s, text) != 0) found.push_back(&s);
  }
  return found;
}

int FindOnRow(const platform::TextScreen& screen, int row, const std::string& text) {
  const std::size_t at = screen.RowText(row).find(text);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

int FindRow(const platform::TextScreen& screen, const std::string& text) {
  for (int row = 1; row <= platform::kRows; ++row) {
    if (FindOnRow(screen, row, text) != 0) return row;
  }
  return 0;
}

}  // namespace gmecm::test
