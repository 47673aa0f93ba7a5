#pragma once
// Turns the bytes a terminal in raw mode sends into key texts in the PC form the
// program uses: one character for an ordinary key, or a zero byte followed by the PC
// scan code for an extended key. Mouse reports (X10 and SGR 1006) become mouse events.
// The decoder takes time explicitly so that the lone-Esc cut-off is testable.
//
// - Printable ASCII passes as itself; UTF-8 characters become their CP437 code, and
//   characters CP437 lacks are dropped. Enter is 13 (LF too), Backspace 8 (DEL too),
//   Tab 9; other control bytes (Ctrl-C is 3) pass as themselves, NUL is dropped.
// - Cursor, editing and function keys of xterm, tmux, VT220/rxvt and the Linux console
//   become extended keys. Modifier parameters are ignored except Shift on F1-F10.
// - Esc followed at once by a byte that cannot continue a sequence (Alt+x) gives Esc
//   and then that key: a slow link that bundles two key presses loses neither.
// - Sequences that are unknown, malformed, overlong or cut off are dropped whole.
// - Wheel and motion reports are dropped; positions are clamped to the 25 x 80 screen.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>

namespace gmecm::keys {

struct MouseEvent {
  int row = 1;     // 1-25
  int column = 1;  // 1-80
  int button = 0;  // 0 left, 1 middle, 2 right
  bool pressed = true;
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

// Either a key text or a mouse event.
using InputEvent = std::variant<std::string, MouseEvent>;

// PC scan codes of the extended keys the program knows.
namespace scan {
inline constexpr int kShiftTab = 15;
inline constexpr int kF1 = 59;  // F1..F10 are 59..68
inline constexpr int kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kRight = 77;
inline constexpr int kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83;
inline constexpr int kShiftF1 = 84;  // Shift+F1..Shift+F10 are 84..93
inline constexpr int kF11 = 133, kF12 = 134;
}  // namespace scan

// The two-character text of an extended key.
std::string ExtendedKey(int scan_code);

class KeyDecoder {
 public:
  // The Linux console (and rxvt) send for Shift+F1 and Shift+F2 what xterm sends for
  // F11 and F12 ("\e[23~", "\e[24~"); the flavour says which reading applies.
  enum class Flavour { kXterm, kLinuxConsole };
  explicit KeyDecoder(Flavour flavour = Flavour::kXterm) : flavour_(flavour) {}

  // Sequences still incomplete this long after their last byte are given up:
  // a lone Esc becomes the Esc key, other unfinished sequences are dropped.
  static constexpr std::int64_t kEscapeTimeoutMs = 25;

  void Feed(std::uint8_t byte, std::int64_t now_ms);
  // Call when no byte came; completes a pending lone Esc once the cut-off has passed.
  void Timeout(std::int64_t now_ms);
  // When a pending sequence will time out, or -1 when nothing is pending.
  std::int64_t Deadline() const;

  std::optional<InputEvent> Next();

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction, kX10Mouse, kUtf8 };

  void Step(std::uint8_t byte);
  void Ground(std::uint8_t byte);
  void Expire();
  void FinishCsi(std::uint8_t final_byte);
  void FinishSs3(std::uint8_t final_byte);
  void FinishTilde(int code, bool shift);
  void FinishX10Mouse();
  void Mouse(int report, int x, int y, bool released);
  void EmitChar(std::uint8_t code) { out_.emplace_back(std::string(1, static_cast<char>(code))); }
  void EmitExtended(int scan_code) { out_.emplace_back(ExtendedKey(scan_code)); }

  Flavour flavour_;
  State state_ = State::kGround;
  // Parameter and intermediate bytes of a CSI or SS3 sequence, or the three X10 bytes.
  std::string pending_;
  bool overlong_ = false;
  char32_t utf8_value_ = 0;
  int utf8_missing_ = 0;
  char32_t utf8_least_ = 0;  // smallest value the sequence's length may encode
  int last_pressed_button_ = 0;
  std::int64_t last_byte_ms_ = 0;
  std::deque<InputEvent> out_;
};

}  // namespace gmecm::keys
