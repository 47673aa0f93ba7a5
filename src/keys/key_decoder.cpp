#include "keys/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "video/cp437.hpp"

namespace gmecm::keys {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
// Longest parameter text kept; longer sequences are read to their end and dropped.
constexpr std::size_t kMaxPending = 32;

bool IsParameter(std::uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool IsIntermediate(std::uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool IsFinal(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

// Numeric parameters "1;2"; an empty one reads as 0. Anything but digits and ';'
// (sub-parameters, private markers, intermediates) makes the text invalid.
struct Params {
  std::array<int, 4> value{};
  int count = 0;
  bool valid = true;
};

Params ParseParams(std::string_view text) {
  Params p;
  if (text.empty()) return p;
  p.count = 1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (p.count <= static_cast<int>(p.value.size())) {
        int& v = p.value[static_cast<std::size_t>(p.count - 1)];
        v = std::min(v * 10 + (c - '0'), 100000);
      }
    } else if (c == ';') {
      ++p.count;
    } else {
      p.valid = false;
    }
  }
  return p;
}

// xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
bool HasShift(int modifier) {
  return modifier >= 2 && ((modifier - 1) & 1) != 0;
}

int FunctionKey(int n, bool shift) {
  return (shift ? scan::kShiftF1 : scan::kF1) + n - 1;
}

// Cursor and editing keys by the final byte of their CSI or SS3 form.
int CursorKey(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    default:
      return 0;
  }
}

}  // namespace

std::string ExtendedKey(int scan_code) {
  return std::string{'\0', static_cast<char>(static_cast<std::uint8_t>(scan_code))};
}

void KeyDecoder::Feed(std::uint8_t byte, std::int64_t now_ms) {
  Timeout(now_ms);
  last_byte_ms_ = now_ms;
  Step(byte);
}

void KeyDecoder::Timeout(std::int64_t now_ms) {
  if (state_ != State::kGround && now_ms - last_byte_ms_ >= kEscapeTimeoutMs) Expire();
}

std::int64_t KeyDecoder::Deadline() const {
  return state_ == State::kGround ? -1 : last_byte_ms_ + kEscapeTimeoutMs;
}

std::optional<InputEvent> KeyDecoder::Next() {
  if (out_.empty()) return std::nullopt;
  InputEvent e = std::move(out_.front());
  out_.pop_front();
  return e;
}

void KeyDecoder::Expire() {
  if (state_ == State::kEscape) EmitChar(kEsc);
  state_ = State::kGround;
}

void KeyDecoder::Step(std::uint8_t byte) {
  switch (state_) {
    case State::kGround:
      Ground(byte);
      return;

    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::kCsi : State::kSs3;
        pending_.clear();
        overlong_ = false;
        return;
      }
      EmitChar(kEsc);
      state_ = State::kGround;
      Ground(byte);
      return;

    case State::kCsi:
    case State::kSs3:
      if (state_ == State::kCsi && pending_.empty() && !overlong_) {
        if (byte == '[') {
          state_ = State::kLinuxFunction;
          return;
        }
        if (byte == 'M') {
          state_ = State::kX10Mouse;
          return;
        }
      }
      if (IsParameter(byte) || IsIntermediate(byte)) {
        if (pending_.size() < kMaxPending)
          pending_.push_back(static_cast<char>(byte));
        else
          overlong_ = true;
        return;
      }
      if (IsFinal(byte)) {
        const State was = state_;
        state_ = State::kGround;
        if (overlong_) return;
        if (was == State::kCsi)
          FinishCsi(byte);
        else
          FinishSs3(byte);
        return;
      }
      // A control or 8-bit byte cannot be part of the sequence: drop what came so far
      // and take the byte as the start of something new.
      state_ = State::kGround;
      Ground(byte);
      return;

    case State::kLinuxFunction:
      // The console sends only "\e[[A".."\e[[E"; other printable bytes end the
      // unknown sequence, control and 8-bit bytes start something new.
      state_ = State::kGround;
      if (byte >= 'A' && byte <= 'E') {
        EmitExtended(FunctionKey(byte - 'A' + 1, false));
      } else if (byte < 0x20 || byte > 0x7E) {
        Ground(byte);
      }
      return;

    case State::kX10Mouse:
      pending_.push_back(static_cast<char>(byte));
      if (pending_.size() == 3) {
        state_ = State::kGround;
        FinishX10Mouse();
      }
      return;

    case State::kUtf8:
      if ((byte & 0xC0) != 0x80) {
        state_ = State::kGround;
        Ground(byte);
        return;
      }
      utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
      if (--utf8_missing_ > 0) return;
      state_ = State::kGround;
      if (utf8_value_ < utf8_least_ || (utf8_value_ >= 0xD800 && utf8_value_ <= 0xDFFF) ||
          utf8_value_ > 0x10FFFF)
        return;
      if (auto code = video::UnicodeToCp437(utf8_value_); code && *code >= 0x80) EmitChar(*code);
      return;
  }
}

void KeyDecoder::Ground(std::uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::kEscape;
  } else if (byte == 0) {
    // Ctrl-Space: a lone zero byte would read as the start of an extended key.
  } else if (byte == '\n') {
    EmitChar('\r');
  } else if (byte == 0x7F) {
    EmitChar('\b');
  } else if (byte < 0x80) {
    EmitChar(byte);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::kUtf8;
    if (byte < 0xE0) {
      utf8_value_ = byte & 0x1F;
      utf8_missing_ = 1;
      utf8_least_ = 0x80;
    } else if (byte < 0xF0) {
      utf8_value_ = byte & 0x0F;
      utf8_missing_ = 2;
      utf8_least_ = 0x800;
    } else {
      utf8_value_ = byte & 0x07;
      utf8_missing_ = 3;
      utf8_least_ = 0x10000;
    }
  }
  // Other bytes of 128 and above cannot start a UTF-8 character: dropped.
}

void KeyDecoder::FinishCsi(std::uint8_t final_byte) {
  if (!pending_.empty() && pending_[0] == '<') {
    const Params p = ParseParams(std::string_view(pending_).substr(1));
    if ((final_byte == 'M' || final_byte == 'm') && p.valid && p.count == 3)
      Mouse(p.value[0], p.value[1], p.value[2], final_byte == 'm');
    return;
  }
  const Params p = ParseParams(pending_);
  if (!p.valid) return;
  const int modifier = p.count >= 2 ? p.value[1] : 1;
  if (final_byte == '~') {
    FinishTilde(p.value[0], HasShift(modifier));
    return;
  }
  // Keys written with a final letter carry at most "1;modifier"; anything else with
  // such a final (a cursor position report "\e[12;40R") is not a key.
  if (p.value[0] > 1) return;
  if (const int key = CursorKey(final_byte)) {
    EmitExtended(key);
  } else if (final_byte >= 'P' && final_byte <= 'S') {
    EmitExtended(FunctionKey(final_byte - 'P' + 1, HasShift(modifier)));
  } else if (final_byte == 'Z') {
    EmitExtended(scan::kShiftTab);
  }
}

void KeyDecoder::FinishTilde(int code, bool shift) {
  struct Entry {
    int code;
    int scan_code;
  };
  static constexpr Entry kEditing[] = {
      {1, scan::kHome},   {2, scan::kInsert},   {3, scan::kDelete}, {4, scan::kEnd},
      {5, scan::kPageUp}, {6, scan::kPageDown}, {7, scan::kHome},   {8, scan::kEnd},
  };
  for (const Entry& e : kEditing) {
    if (e.code == code) {
      EmitExtended(e.scan_code);
      return;
    }
  }
  if (code == 23 || code == 24) {
    if (flavour_ == Flavour::kLinuxConsole)
      EmitExtended(FunctionKey(code - 22, true));
    else
      EmitExtended(code == 23 ? scan::kF11 : scan::kF12);
    return;
  }
  // F1-F10 are 11-15 and 17-21; the VT220 keys F13-F20 (Shift+F3..Shift+F10 on the
  // Linux console, rxvt and xterm's VT220 keyboard) are 25, 26, 28, 29 and 31-34.
  static constexpr std::array<int, 10> kPlain = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21};
  static constexpr std::array<int, 8> kShifted = {25, 26, 28, 29, 31, 32, 33, 34};
  if (auto it = std::find(kPlain.begin(), kPlain.end(), code); it != kPlain.end()) {
    EmitExtended(FunctionKey(static_cast<int>(it - kPlain.begin()) + 1, shift));
  } else if (auto s = std::find(kShifted.begin(), kShifted.end(), code); s != kShifted.end()) {
    EmitExtended(FunctionKey(static_cast<int>(s - kShifted.begin()) + 3, true));
  }
}

void KeyDecoder::FinishSs3(std::uint8_t final_byte) {
  // Old xterms put the modifier straight after the O ("\eO2P").
  const Params p = ParseParams(pending_);
  if (!p.valid) return;
  const int modifier =
      p.count > 0 ? p.value[static_cast<std::size_t>(std::min(p.count, 4) - 1)] : 1;
  if (const int key = CursorKey(final_byte)) {
    EmitExtended(key);
  } else if (final_byte >= 'P' && final_byte <= 'S') {
    EmitExtended(FunctionKey(final_byte - 'P' + 1, HasShift(modifier)));
  } else if (final_byte == 'M') {
    EmitChar('\r');  // keypad Enter in application mode
  } else if (final_byte == 'X') {
    EmitChar('=');
  } else if (final_byte >= 'j' && final_byte <= 'y') {
    EmitChar(static_cast<std::uint8_t>("*+,-./0123456789"[final_byte - 'j']));
  }
}

void KeyDecoder::FinishX10Mouse() {
  const auto byte = [this](std::size_t i) { return static_cast<std::uint8_t>(pending_[i]) - 32; };
  const int report = byte(0);
  if (report < 0) return;
  Mouse(report, byte(1), byte(2), (report & 3) == 3);
}

void KeyDecoder::Mouse(int report, int x, int y, bool released) {
  if (report & (32 | 64 | 128)) return;  // motion, wheel and extra buttons
  MouseEvent e;
  e.row = std::clamp(y, 1, 25);
  e.column = std::clamp(x, 1, 80);
  e.pressed = !released;
  if ((report & 3) == 3) {
    if (!released) return;            // SGR reports no press of "button 3"
    e.button = last_pressed_button_;  // X10 does not say which button went up
  } else {
    e.button = report & 3;
    if (!released) last_pressed_button_ = e.button;
  }
  out_.emplace_back(e);
}

}  // namespace gmecm::keys
