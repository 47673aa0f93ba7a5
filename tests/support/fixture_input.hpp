#pragma once
// The keyboard source of the program fixture (support/program_fixture.hpp).
//
// On the manual clock it passes the keys of a ScriptedInput through, and waiting moves the
// clock. On the real clock it gives the keys of RealTimeKey, each once its condition holds
// (at once without one), and waits sleep on the wake descriptors (the serial port) as the
// terminal's do.
//
// Either way it keeps a copy of the screen as each key is taken, so a test sees what a
// routine showed while it waited for that key, and unless told otherwise (keep_shown) every
// screen shown while the program looked for input, notices that flash during a pause
// included. It
// writes down every wait, and fails the test instead of hanging it when the program spins or
// waits on for keys the test does not give.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "keys/keyboard.hpp"
#include "os/clock.hpp"
#include "support/headless.hpp"
#include "video/text_screen.hpp"

namespace gmecm::test {

// Thrown when the program waits on long after the keys have run out: the test fails
// instead of hanging on a key nobody scripted.
struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("the program waits for input the test does not give") {}
};

// Thrown when the program keeps asking for input without ever waiting: a loop that spins.
struct Spinning : std::runtime_error {
  Spinning() : std::runtime_error("the program polls for input without waiting") {}
};

class FixtureInput final : public keys::InputSource {
 public:
  // `real_time` chooses the real-time keys over the script.
  FixtureInput(ScriptedInput& script, const video::TextScreen& screen, const os::Clock& clock,
               bool real_time)
      : script_(script), screen_(screen), clock_(clock), real_time_(real_time) {}

  // On the real clock: `key` once `when` holds (at once without a condition).
  void RealTimeKey(std::string key, std::function<bool()> when = {});
  // No key is left to give.
  bool Exhausted() const { return real_time_ ? keys_.empty() : script_.Exhausted(); }

  std::optional<keys::InputEvent> Poll() override;
  void WaitForInput(int max_ms, std::span<const int> wake_fds) override;

  // The screen as it was when each key or mouse event was taken.
  std::vector<video::TextScreen> seen;
  // While true: the screen whenever the program looked for input or waited for it after
  // the screen changed. The cycle tests, which run thousands of turns, turn it off.
  bool keep_shown = true;
  std::vector<video::TextScreen> shown;
  // Called on every poll for input, before a key is taken, so that a test can look at the
  // screen as it is then.
  std::function<void()> watch;

  struct Wait {
    int max_ms;
    std::vector<int> fds;
  };
  std::vector<Wait> waits;

 private:
  struct Gated {
    std::string key;
    std::function<bool()> when;
  };
  bool RealTimeKeyReady() const {
    return !keys_.empty() && (!keys_.front().when || keys_.front().when());
  }
  void KeepShown();
  void WaitInRealTime(int max_ms, std::span<const int> wake_fds);

  ScriptedInput& script_;
  const video::TextScreen& screen_;
  const os::Clock& clock_;
  const bool real_time_;
  std::deque<Gated> keys_;
  std::uint64_t last_generation_ = 0;
  // Manual clock: polls at one clock reading, and the waiting done after the script ended.
  std::int64_t last_poll_micros_ = -1;
  int polls_at_that_time_ = 0;
  std::int64_t idle_ms_ = 0;
  int idle_waits_ = 0;
  // Real clock: since when (steady clock, ms) waits found no key left.
  std::int64_t idle_since_ms_ = 0;
};

}  // namespace gmecm::test
