#pragma once
// A UI kit on the headless screen for the window, box and key tests: scripted keys on a
// manual clock, a speaker that keeps what it was asked to play, every screen the kit showed
// while it looked for input (notices that flash during a pause included), and a failure
// instead of a hang when the kit spins or waits for input the script does not give.

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/keyboard.hpp"
#include "platform/text_screen.hpp"
#include "support/headless.hpp"
#include "support/recording_speaker.hpp"
#include "uikit/kit.hpp"

namespace gmecm::test {

// Thrown when the kit waits on long after the script has run out: the test fails instead
// of hanging on a key nobody scripted.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("the kit waits for input the script does not give") {}
};

// Thrown when the kit keeps asking for input without ever waiting: a loop that spins.
struct Spinning : std::runtime_error {
  Spinning() : std::runtime_error("the kit polls for input without waiting") {}
};

// Passes the script through and keeps a copy of the screen whenever the kit looks for
// input or waits for it after the screen changed.
class WaitWatcher final : public platform::InputSource {
 public:
  WaitWatcher(ScriptedInput& script, const platform::TextScreen& screen,
              const platform::Clock& clock)
      : script_(script), screen_(screen), clock_(clock) {}

  std::optional<platform::InputEvent> Poll() override;
  void WaitForInput(int max_ms, std::span<const int> wake_fds) override;

  std::vector<platform::TextScreen> shown;

 private:
  void Watch();
  ScriptedInput& script_;
  const platform::TextScreen& screen_;
  const platform::Clock& clock_;
  std::uint64_t last_generation_ = 0;
  std::int64_t last_poll_micros_ = -1;
  int polls_at_that_time_ = 0;
  std::int64_t idle_ms_ = 0;
};

struct WindowBench {
  WindowBench() = default;
  WindowBench(const WindowBench&) = delete;
  WindowBench& operator=(const WindowBench&) = delete;

  // The screens shown while waiting that hold `text` somewhere.
  std::vector<const platform::TextScreen*> ScreensWith(const std::string& text) const;

  platform::ManualClock clock;
  platform::TextScreen screen;
  ScriptedInput script{clock};
  WaitWatcher input{script, screen, clock};
  platform::Keyboard keyboard{input};
  RecordingSpeaker speaker;
  uikit::Kit kit{screen, keyboard, clock, speaker};
};

// Where `text` starts on the row (1-based column), or 0.
int FindOnRow(const platform::TextScreen& screen, int row, const std::string& text);
// The first row holding `text`, or 0.
int FindRow(const platform::TextScreen& screen, const std::string& text);

}  // namespace gmecm::test
