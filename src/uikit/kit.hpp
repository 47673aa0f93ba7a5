#pragma once
// The text UI kit's context: the services of the rooms below it draws on and its own state.
// One Kit lives inside the program object; tests build one on a headless screen.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "keys/keyboard.hpp"
#include "os/clock.hpp"
#include "peripherals/printer.hpp"
#include "peripherals/speaker.hpp"
#include "video/text_screen.hpp"

namespace gmecm::uikit {

struct Kit;

// Colour roles 1-15 (letters A-O); index 0 is unused.
using ColourRoles = std::array<std::int16_t, 16>;

// The built-in scheme.
inline constexpr ColourRoles kDefaultColours = {0, 3, 1,  7,  4,  2, 4,  1,
                                                0, 8, 15, 15, 14, 0, 11, 14};
// The black-and-white scheme.
inline constexpr ColourRoles kBlackAndWhiteColours = {0, 0, 7, 0, 0, 0, 0, 7,
                                                      7, 8, 7, 0, 7, 7, 7, 7};

// Role numbers by letter.
namespace role {
inline constexpr int A = 1, B = 2, C = 3, D = 4, E = 5, F = 6, G = 7, H = 8, I = 9, J = 10, K = 11,
                     L = 12, M = 13, N = 14, O = 15;
}  // namespace role

// Two roles drawn together: the letters of one on the background of the other.
struct RolePair {
  int foreground;
  int background;
};

// The pairs the screens share, by what the colour editor says their roles are for.
namespace pair {
inline constexpr RolePair kText = {role::J, role::A};      // common letters, common background
inline constexpr RolePair kInfoBar = {role::H, role::A};   // the info beam (lines, log state)
inline constexpr RolePair kTitle = {role::N, role::F};     // the head title
inline constexpr RolePair kMenu = {role::K, role::B};      // a menu box
inline constexpr RolePair kInfoBox = {role::M, role::E};   // an information box
inline constexpr RolePair kFaultBox = {role::L, role::D};  // a fault box
inline constexpr RolePair kShadow = {role::I, role::A};    // the shadow of a key-footer button
}  // namespace pair

// The colours a pair stands for in a scheme.
struct ColourPair {
  int foreground;
  int background;
};
constexpr ColourPair ColoursOf(const ColourRoles& scheme, RolePair pair) {
  return {scheme[static_cast<std::size_t>(pair.foreground)],
          scheme[static_cast<std::size_t>(pair.background)]};
}

// One entry of the window stack; entry 0 stands for the whole screen.
struct WindowRecord {
  int IsTop = 0;  // -1 for the top entry
  int TextTop = 1, TextLeft = 1, TextBottom = 25, TextRight = 80;
  int SaveTop = 1, SaveLeft = 1, SaveBottom = 25, SaveRight = 80;
  int CursorRow = 1, CursorColumn = 1;  // relative to the text area
  int Foreground = 7, Background = 0;
  int Saved = 0;  // -1 once the save rectangle is in its buffer
};

struct WindowStack {
  bool Initialised = false;
  int count = 0;  // number of the top entry; 0 = no window open
  std::array<WindowRecord, 5> entries{};
  std::array<video::SavedRect, 4> buffers{};
  bool ScrollEnabled = true;
  bool ColourLock = false;
  int ShadowBackground = 0;  // entry 0's background when the stack was set up
};

// What the emulated mouse driver knows: pointer shown, buttons held, last press and
// release positions in the driver's 640 x 200 grid.
struct MouseDriver {
  // Set by the program when the terminal reports mouse clicks; without it the driver
  // answers a reset with "no mouse" and everything works from the keyboard.
  bool installed = false;
  bool shown = false;
  int buttons = 0;  // bit 0 left, bit 1 right, bit 2 middle
  int x = 639, y = 199;
  std::array<int, 3> press_x{}, press_y{}, press_count{};
  std::array<int, 3> release_x{}, release_y{}, release_count{};
  // Terminal events taken from the keyboard but not yet seen by the driver.
  std::deque<keys::MouseEvent> pending;
};

// The utilities the hot keys start from inside GetKey; the program installs them.
struct HotKeys {
  std::function<void(Kit&)> ShowCalendar;
  std::function<void(Kit&, std::string_view port)> ScreenPrint;
  std::function<void(Kit&)> ShowMemory;
};

struct Kit {
  Kit(video::TextScreen& s, keys::Keyboard& k, os::Clock& c, peripherals::Speaker& sp)
      : screen(s), keyboard(k), clock(c), speaker(sp) {}

  video::TextScreen& screen;
  keys::Keyboard& keyboard;
  os::Clock& clock;
  peripherals::Speaker& speaker;

  // Last colours set through SetColour (both 0 until the first call).
  int foreground = 0;
  int background = 0;
  // The kit's own copy of the cursor visibility (starts hidden).
  bool cursor_shown = false;

  // The scheme the program's own screens, bars and message boxes use, read once at
  // start-up by LoadColours.
  ColourRoles ColourTable = kDefaultColours;
  // The scheme the kit's own boxes use.
  ColourRoles KitColours = kDefaultColours;

  WindowStack windows;

  // Text of the next message box; also the page hand-over key and the file-missing flag.
  std::string MessageText;

  // Keys waiting to be returned before the keyboard is read.
  std::string KeyAheadText;
  int MousePresent = 0;  // -1 when a mouse answered at start-up
  MouseDriver mouse;

  HotKeys hot_keys;
  // Bit k set while hot-key utility k runs (0 calendar, 1 screen print, 2 memory), so
  // that its own key waits do not start it again.
  int hot_keys_running = 0;
  // Where screen prints for ports 1-3 go ("cups", "cups:QUEUE", a device path, "file:PATH").
  std::array<std::string, 3> printers = {"cups", "", ""};
  // How long a printer may take nothing before a screen print is given up.
  int printer_timeout_ms = peripherals::kPrinterTimeoutMs;

  // The directory the program's files live in (the current directory): the colour file,
  // DEFAULT.DAT, the form file looked for first, the data logs, the pass log and memory
  // dumps. This is the one copy; the program and the contexts refer to it.
  std::filesystem::path work_dir = ".";
};

}  // namespace gmecm::uikit
