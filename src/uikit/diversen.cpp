#include "uikit/diversen.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include "keys/key_decoder.hpp"
#include "uikit/number_text.hpp"

namespace gmecm::uikit {
namespace {

// How long GetKey waits for the release that ends a click before it takes the button as
// released (terminals that report presses only never send one).
constexpr std::int64_t kReleaseWaitMicros = 300'000;
// The longest sleep of one wait for input; input ends it at once.
constexpr int kInputWaitMs = 1000;

int ButtonBit(int button) {
  switch (button) {
    case 0:
      return 1;  // left
    case 2:
      return 2;  // right
    default:
      return 4;  // middle
  }
}

int ButtonIndex(int bx) {
  return std::clamp(bx, 0, 2);
}

// Feeds one terminal mouse event to the driver: cell positions become the driver's
// 8 x 8 grid; presses and releases are counted per button.
void TakeEvent(MouseDriver& m, const keys::MouseEvent& e) {
  const int bit = ButtonBit(e.button);
  const std::size_t index = bit == 1 ? 0 : bit == 2 ? 1 : 2;
  m.x = (e.column - 1) * 8;
  m.y = (e.row - 1) * 8;
  if (e.pressed) {
    m.buttons |= bit;
    m.press_x[index] = m.x;
    m.press_y[index] = m.y;
    ++m.press_count[index];
  } else {
    m.buttons &= ~bit;
    m.release_x[index] = m.x;
    m.release_y[index] = m.y;
    ++m.release_count[index];
  }
}

// The most terminal events the driver keeps waiting; older ones are dropped.
constexpr std::size_t kMaxPendingEvents = 64;

// Moves the keyboard's mouse events to the driver, so that the keyboard's wait sleeps.
void TakeFromKeyboard(Kit& kit) {
  auto& pending = kit.mouse.pending;
  while (auto e = kit.keyboard.ReadMouse()) {
    pending.push_back(*e);
    if (pending.size() > kMaxPendingEvents) pending.pop_front();
  }
}

// Takes events while no button is held, up to and including the next press, so that a
// press and its release waiting together still show the button down once.
void TakeUpToPress(Kit& kit) {
  TakeFromKeyboard(kit);
  MouseDriver& m = kit.mouse;
  while (m.buttons == 0 && !m.pending.empty()) {
    TakeEvent(m, m.pending.front());
    m.pending.pop_front();
  }
}

// Takes events while a button is held, up to the one that leaves none held.
void TakeUpToRelease(Kit& kit) {
  TakeFromKeyboard(kit);
  MouseDriver& m = kit.mouse;
  while (m.buttons != 0 && !m.pending.empty()) {
    TakeEvent(m, m.pending.front());
    m.pending.pop_front();
  }
}

bool Digit(char c) {
  return c >= '0' && c <= '9';
}

// Runs one hot-key utility, unless it is not installed or is already running.
void RunHotKey(Kit& kit, int which, const std::function<void()>& utility) {
  const int bit = 1 << which;
  if ((kit.hot_keys_running & bit) != 0) return;
  kit.hot_keys_running |= bit;
  struct Done {
    Kit& kit;
    int bit;
    ~Done() { kit.hot_keys_running &= ~bit; }
  } done{kit, bit};
  utility();
}

// Whether the key is a hot key; runs its utility when it is.
bool HotKey(Kit& kit, std::string_view key) {
  if (key.size() != 2 || key[0] != '\0') return false;
  HotKeys& h = kit.hot_keys;
  const int code = static_cast<unsigned char>(key[1]);
  if (code == keys::scan::kShiftF1 + 9) {
    if (h.ShowMemory) RunHotKey(kit, 2, [&] { h.ShowMemory(kit); });
  } else if (code >= keys::scan::kShiftF1 && code <= keys::scan::kShiftF1 + 2) {
    const std::string port(1, static_cast<char>('1' + code - keys::scan::kShiftF1));
    if (h.ScreenPrint) RunHotKey(kit, 1, [&] { h.ScreenPrint(kit, port); });
  } else if (code == keys::scan::kShiftTab) {
    if (h.ShowCalendar) RunHotKey(kit, 0, [&] { h.ShowCalendar(kit); });
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string GetKey(Kit& kit) {
  const bool mouse = kit.MousePresent == -1;
  if (mouse) {
    // One press gives one click: wait for the last one's button to come up.
    const std::int64_t since = kit.clock.MonotonicMicros();
    while (MouseCall(kit, MouseFunction::kReleaseData, 0, 0, 0).ax != 0) {
      if (kit.keyboard.KeyWaiting() || kit.clock.MonotonicMicros() - since > kReleaseWaitMicros) {
        kit.mouse.buttons = 0;
        break;
      }
      kit.keyboard.WaitForInput(50);
    }
  }

  std::string key;
  if (!kit.KeyAheadText.empty()) {
    key = ReadRawKey(kit);
    kit.KeyAheadText.clear();
  } else {
    for (;;) {
      if (mouse) {
        MouseCall(kit, MouseFunction::kShow, 0, 0, 0);
        const MouseRegisters r = MouseCall(kit, MouseFunction::kPressData, 0, 0, 0);
        if (r.ax == 1) {
          key = MouseClickText(r.dx / 8 + 1, r.cx / 8 + 1);
          break;
        }
        // Another button: once it is up, look at what came after it at once.
        if (r.ax != 0 && MouseCall(kit, MouseFunction::kReleaseData, 0, 0, 0).ax == 0) continue;
      } else {
        // Clicks nobody asked for are dropped.
        while (kit.keyboard.ReadMouse()) {
        }
      }
      key = kit.keyboard.ReadKey();
      if (!key.empty()) break;
      kit.keyboard.WaitForInput(kInputWaitMs);
    }
  }

  if (HotKey(kit, key)) key.clear();
  kit.KeyAheadText.clear();
  if (mouse) MouseCall(kit, MouseFunction::kHide, 0, 0, 0);
  return key;
}

void WaitKey(Kit& kit) {
  GetKey(kit);
}

void PushKey(Kit& kit, std::string_view text) {
  kit.KeyAheadText += text;
}

std::string ReadRawKey(Kit& kit) {
  const std::string& keys = kit.KeyAheadText;
  if (keys.empty()) return {};
  return keys.substr(0, keys[0] == '\0' ? 2 : 1);
}

void MouseInit(Kit& kit) {
  const MouseRegisters reset = MouseCall(kit, MouseFunction::kReset, 0, 0, 0);
  if (reset.ax == 0 || (reset.bx & 2) == 0) return;
  kit.MousePresent = -1;
  MouseCall(kit, MouseFunction::kShow, 0, 0, 0);
  MouseCall(kit, MouseFunction::kSetPosition, 0, 640, 200);
  MouseCall(kit, MouseFunction::kHide, 0, 0, 0);
}

MouseRegisters MouseCall(Kit& kit, MouseFunction function, int bx, int cx, int dx) {
  MouseDriver& m = kit.mouse;
  MouseRegisters out{static_cast<int>(function), bx, cx, dx};
  switch (function) {
    case MouseFunction::kReset:  // bx: the buttons (all bits set: two) when a mouse is there
      if (!m.installed) return {0, 0, cx, dx};
      TakeFromKeyboard(kit);
      {
        const bool installed = m.installed;
        m = MouseDriver{};
        m.installed = installed;
        m.x = 320;
        m.y = 100;
      }
      return {-1, -1, cx, dx};
    case MouseFunction::kShow:
      m.shown = true;
      break;
    case MouseFunction::kHide:
      m.shown = false;
      break;
    case MouseFunction::kSetPosition:
      m.x = std::clamp(cx, 0, 639);
      m.y = std::clamp(dx, 0, 199);
      break;
    case MouseFunction::kPressData: {  // of button bx since the last call
      if (!m.installed) return {0, 0, 0, 0};
      TakeUpToPress(kit);
      const auto i = static_cast<std::size_t>(ButtonIndex(bx));
      out = {m.buttons, m.press_count[i], m.press_x[i], m.press_y[i]};
      m.press_count[i] = 0;
      break;
    }
    case MouseFunction::kReleaseData: {  // of button bx since the last call
      if (!m.installed) return {0, 0, 0, 0};
      TakeUpToRelease(kit);
      const auto i = static_cast<std::size_t>(ButtonIndex(bx));
      out = {m.buttons, m.release_count[i], m.release_x[i], m.release_y[i]};
      m.release_count[i] = 0;
      break;
    }
    default:
      break;
  }
  return out;
}

std::string MouseClickText(int row, int column) {
  return NumberText(static_cast<float>(row + 10)) + NumberText(static_cast<float>(column + 10));
}

bool ReadMouseClick(std::string_view key, int& row, int& column) {
  if (key.size() != 6 || key[0] != ' ' || key[3] != ' ') return false;
  if (!Digit(key[1]) || !Digit(key[2]) || !Digit(key[4]) || !Digit(key[5])) return false;
  row = (key[1] - '0') * 10 + (key[2] - '0') - 10;
  column = (key[4] - '0') * 10 + (key[5] - '0') - 10;
  return true;
}

}  // namespace gmecm::uikit
