#pragma once
// Time for the waits of the tests that run in real time (pseudo-terminals, the emulator).

#include <chrono>
#include <cstdint>
#include <thread>

namespace gmecm::test {

// Milliseconds on the steady clock.
inline std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Looks at `done` every `look_ms` until it holds or `timeout_ms` have passed; whether it
// held. The wait of a test on something that takes its own time (a byte on a line, a file
// on the disk), in place of a sleep that hopes it was long enough.
template <class Condition>
bool WaitUntil(Condition done, int timeout_ms, int look_ms = 5) {
  const std::int64_t end = SteadyMs() + timeout_ms;
  for (;;) {
    if (done()) return true;
    if (SteadyMs() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(look_ms));
  }
}

}  // namespace gmecm::test
