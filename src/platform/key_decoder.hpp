#pragma once
// Turns the bytes a terminal sends into key texts in the PC form the program uses:
// one character for an ordinary key, or a zero byte followed by the PC scan code for
// an extended key. Mouse reports (X10 and SGR 1006) become mouse events. The decoder
// takes time explicitly so that the lone-Esc cut-off is testable.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>

namespace gmecm::platform {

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
  // On the Linux console Shift+F1..F8 send what xterm sends for F11..F18 ("\e[23~"...).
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
  void Decode();
  Flavour flavour_;
  std::string pending_;
  std::int64_t last_byte_ms_ = 0;
  std::deque<InputEvent> out_;
};

}  // namespace gmecm::platform
