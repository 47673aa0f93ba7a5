/*
 * Sleeps in one poll on the signal pipe and the caller's descriptors, or returns at once when a
 * quit is pending.
 */
#include "platform/sleeping_input.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/signals.hpp"

namespace gmecm::platform {

void SleepingInput::WaitForInput(int max_ms, std::span<const int> wake_fds) {
  if (QuitRequested()) return;
  std::vector<pollfd> fds;
  fds.push_back({SignalWakeFd(), POLLIN, 0});
  for (int fd : wake_fds) fds.push_back({fd, POLLIN, 0});
  // Poll would wait forever on a negative time, so it becomes 0.
  const int ready = poll(fds.data(), fds.size(), max_ms < 0 ? 0 : max_ms);
  if (ready > 0 && fds[0].revents != 0) DrainSignalWake();
}

bool IsTerminal(int fd) {
  return isatty(fd) == 1;
}

}  // namespace gmecm::platform
