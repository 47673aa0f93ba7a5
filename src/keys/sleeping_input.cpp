/*
 * Sleeps in poll on the signal wake descriptor and the caller's descriptors, for no longer than an
 * optional deadline allows.
 */
#include "keys/sleeping_input.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "os/signals.hpp"

namespace gmecm::keys {

void SleepingInput::WaitForInput(int max_ms, std::span<const int> wake_fds) {
  // Returns without throwing: Keyboard::WaitForInput looks at the request again and throws.
  if (os::QuitRequested()) return;
  if (DeadlinePassed()) throw QuitRequest{};
  int wait_ms = max_ms < 0 ? 0 : max_ms;
  if (clock_ != nullptr) {
    const std::int64_t left = deadline_micros_ - clock_->MonotonicMicros();
    // Rounds up, so 1500 microseconds left waits 2 ms; 1 ms would wake before the deadline.
    wait_ms = static_cast<int>(std::min<std::int64_t>(wait_ms, (left + 999) / 1000));
  }
  std::vector<pollfd> fds;
  fds.push_back({os::SignalWakeFd(), POLLIN, 0});
  for (int fd : wake_fds) fds.push_back({fd, POLLIN, 0});
  const int ready = poll(fds.data(), fds.size(), wait_ms);
  // Left undrained, the descriptor would stay readable and end every later poll at once.
  if (ready > 0 && fds[0].revents != 0) os::DrainSignalWake();
  if (DeadlinePassed()) throw QuitRequest{};
}

void SleepingInput::SetDeadline(const os::Clock& clock, std::int64_t monotonic_micros) {
  clock_ = &clock;
  deadline_micros_ = monotonic_micros;
}

bool SleepingInput::DeadlinePassed() const {
  return clock_ != nullptr && clock_->MonotonicMicros() >= deadline_micros_;
}

bool IsTerminal(int fd) {
  return isatty(fd) == 1;
}

}  // namespace gmecm::keys
