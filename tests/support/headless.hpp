#pragma once
// The headless pieces the tests run on: scripted keys on a manual clock, and reading the
// in-memory screen: where a text stands, one row as UTF-8, and a screen dump that makes
// failures readable.

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "keys/keyboard.hpp"
#include "os/clock.hpp"
#include "video/text_screen.hpp"

namespace gmecm::test {

// Keys given by a test, each available from a point in (manual) time on. Waiting with
// nothing due moves the clock forward, so timed loops finish at once.
class ScriptedInput final : public keys::InputSource {
 public:
  explicit ScriptedInput(os::ManualClock& clock) : clock_(clock) {}

  // Queues a key text (one character or "\0" + scan code) available at once, or
  // `after_ms` after the previous scripted event.
  void Key(std::string key, std::int64_t after_ms = 0);
  void Text(const std::string& chars);  // one key per character
  void Extended(int scan_code, std::int64_t after_ms = 0);
  void Mouse(keys::MouseEvent event, std::int64_t after_ms = 0);

  std::optional<keys::InputEvent> Poll() override;
  void WaitForInput(int max_ms, std::span<const int> wake_fds) override;

  bool Exhausted() const { return events_.empty(); }
  // Total time spent waiting, in microseconds.
  std::int64_t waited_micros() const { return waited_; }

 private:
  struct Scheduled {
    std::int64_t at_micros;
    keys::InputEvent event;
  };
  std::int64_t NextTime(std::int64_t after_ms) const;

  os::ManualClock& clock_;
  std::deque<Scheduled> events_;
  std::int64_t waited_ = 0;
};

// The screen as 25 lines of text, CP437 line and block characters shown as Unicode.
std::string ScreenDump(const video::TextScreen& screen);
// One row as UTF-8 text.
std::string RowUtf8(const video::TextScreen& screen, int row);
// Row `row` of the screen from column `column` on, `length` characters, as UTF-8.
std::string TextAt(const video::TextScreen& screen, int row, int column, int length);

// Where `text` stands on the screen: {row, column}, or {0, 0}.
std::pair<int, int> Find(const video::TextScreen& screen, const std::string& text);
// True when the text stands somewhere on the screen (CP437 bytes compared).
bool Shows(const video::TextScreen& screen, const std::string& text);
// Where `text` starts on the row (1-based column), or 0.
int FindOnRow(const video::TextScreen& screen, int row, const std::string& text);
// The first row holding `text`, or 0.
int FindRow(const video::TextScreen& screen, const std::string& text);
// Every cell alike, character and colours.
bool SameScreen(const video::TextScreen& a, const video::TextScreen& b);
// `text` with the blanks at its end removed.
std::string TrimEnd(std::string text);

}  // namespace gmecm::test
