#pragma once
// Time for the waits of the tests that run in real time (pseudo-terminals, the emulator).

#include <chrono>
#include <cstdint>

namespace gmecm::test {

// Milliseconds on the steady clock.
inline std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace gmecm::test
