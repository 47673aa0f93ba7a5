#pragma once
// A kit on the headless screen with scripted keys, for the screen tests of the kit's
// widgets. Keys are scripted one millisecond apart, so each is taken only when the routine
// under test waits for it, and a copy of the screen is kept as each one is taken: the test
// sees what the routine showed while it waited.

#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/key_decoder.hpp"
#include "support/headless.hpp"
#include "support/recording_speaker.hpp"
#include "uikit/diversen.hpp"
#include "uikit/kit.hpp"

namespace gmecm::test {

class WatchedInput final : public platform::InputSource {
 public:
  WatchedInput(ScriptedInput& script, const platform::TextScreen& screen)
      : script_(script), screen_(screen) {}

  std::optional<platform::InputEvent> Poll() override {
    auto event = script_.Poll();
    if (event) seen.push_back(screen_);
    return event;
  }
  // A routine that keeps waiting after the last key would wait for ever: fail instead.
  void WaitForInput(int max_ms, std::span<const int> wake_fds) override {
    if (script_.Exhausted() && ++idle_waits_ > 200) {
      throw std::runtime_error("still waiting for keys after the script ended");
    }
    script_.WaitForInput(max_ms, wake_fds);
  }

  // The screen as it was when each scripted event was taken.
  std::vector<platform::TextScreen> seen;

 private:
  ScriptedInput& script_;
  const platform::TextScreen& screen_;
  int idle_waits_ = 0;
};

struct KitBench {
  platform::ManualClock clock;
  ScriptedInput script{clock};
  platform::TextScreen screen;
  WatchedInput input{script, screen};
  platform::Keyboard keyboard{input};
  RecordingSpeaker speaker;
  uikit::Kit kit{screen, keyboard, clock, speaker};

  // Fills the screen with rows of different characters and colours, so that anything a
  // routine leaves behind shows.
  void FillPattern() {
    for (int r = 1; r <= platform::kRows; ++r)
      for (int c = 1; c <= platform::kColumns; ++c)
        screen.Set(r, c,
                   {static_cast<std::uint8_t>(c % 2 == 0 ? 'a' + (r + c) % 26 : 176 + r % 3),
                    static_cast<std::uint8_t>((r * 7 + c) % 128)});
  }

  int Count(SpeakerEvent::Kind kind) const {
    int n = 0;
    for (const auto& e : speaker.events) n += e.kind == kind ? 1 : 0;
    return n;
  }
  int Beeps() const { return Count(SpeakerEvent::Kind::kBeep); }
  // Notes played: the error sound is two.
  int Tones() const { return Count(SpeakerEvent::Kind::kTone); }

  void Key(const std::string& key) { script.Key(key, 1); }
  void Keys(std::initializer_list<std::string> keys) {
    for (const auto& k : keys) Key(k);
  }
  void Type(const std::string& chars) {
    for (char c : chars) Key(std::string(1, c));
  }
  void Extended(int scan_code) { Key(platform::ExtendedKey(scan_code)); }
  // A left click on a cell: press and release.
  void Click(int row, int column) {
    script.Mouse({row, column, 0, true}, 1);
    script.Mouse({row, column, 0, false}, 1);
  }
  // Lets the kit see the terminal's mouse.
  void InstallMouse() {
    kit.mouse.installed = true;
    uikit::MouseInit(kit);
  }
};

// Where `text` stands on the screen: {row, column}, or {0, 0}.
inline std::pair<int, int> Find(const platform::TextScreen& screen, const std::string& text) {
  for (int r = 1; r <= platform::kRows; ++r) {
    const auto at = screen.RowText(r).find(text);
    if (at != std::string::npos) return {r, static_cast<int>(at) + 1};
  }
  return {0, 0};
}

inline bool SameScreen(const platform::TextScreen& a, const platform::TextScreen& b) {
  for (int r = 1; r <= platform::kRows; ++r)
    for (int c = 1; c <= platform::kColumns; ++c)
      if (!(a.At(r, c) == b.At(r, c))) return false;
  return true;
}

}  // namespace gmecm::test
