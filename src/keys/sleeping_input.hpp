#pragma once
// Input for a run without a terminal: no keys ever come, and a wait sleeps on the given
// descriptors (the serial port) and the signal wake pipe until one is readable, a quit was
// requested or the time is up. A run may have a deadline: once it has passed, every wait
// throws QuitRequest, as a quit signal makes it, so the run ends there whatever waits (an
// exchange in the middle of a reply too). Also tells whether a descriptor is a terminal.

#include <cstdint>
#include <optional>
#include <span>

#include "keys/keyboard.hpp"
#include "os/clock.hpp"

namespace gmecm::keys {

class SleepingInput final : public InputSource {
 public:
  std::optional<InputEvent> Poll() override { return std::nullopt; }
  void WaitForInput(int max_ms, std::span<const int> wake_fds) override;

  // The run ends at `monotonic_micros` on `clock`: no wait sleeps past it.
  void SetDeadline(const os::Clock& clock, std::int64_t monotonic_micros);
  bool DeadlinePassed() const;

 private:
  const os::Clock* clock_ = nullptr;
  std::int64_t deadline_micros_ = 0;
};

bool IsTerminal(int fd);

}  // namespace gmecm::keys
