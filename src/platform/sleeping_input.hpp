#pragma once
// Input for a run without a terminal: no keys ever come, and a wait sleeps on the given
// descriptors (the serial port) and the signal wake pipe until one is readable, a quit was
// requested or the time is up. Also tells whether a descriptor is a terminal.

#include <optional>
#include <span>

#include "platform/keyboard.hpp"

namespace gmecm::platform {

class SleepingInput final : public InputSource {
 public:
  std::optional<InputEvent> Poll() override { return std::nullopt; }
  void WaitForInput(int max_ms, std::span<const int> wake_fds) override;
};

bool IsTerminal(int fd);

}  // namespace gmecm::platform
