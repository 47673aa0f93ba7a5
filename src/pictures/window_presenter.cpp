/*
 * Opens a hidden SDL window, paints the graphics screen's colour numbers into a streaming texture,
 * and turns SDL events into key texts. Show keeps a copy of the picture in pixels_, and Draw
 * paints from that copy, so TakeInput can repaint an exposed or resized window without the
 * graphics screen. shown_ ties the calls together: Draw runs only once Show has filled pixels_,
 * and while the window is hidden its events are read but give no keys.
 */
#include "pictures/window_presenter.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "pictures/graphics_query.hpp"
#include "video/cp437.hpp"

namespace gmecm::pictures {
namespace {

constexpr char kTitle[] = "gmecm plot";

// What the desktop libraries under SDL keep for the life of the process (D-Bus, the input
// methods, X11) is theirs: the leak checker of a sanitizer build does not count what they
// allocate while one of these is alive.
#if defined(__SANITIZE_ADDRESS__)
using DesktopLibraries = __lsan::ScopedDisabler;
#else
struct DesktopLibraries {};
#endif

std::runtime_error SdlError(const std::string& doing) {
  return std::runtime_error(doing + ": " + SDL_GetError());
}

}  // namespace

std::optional<std::string> WindowKeyText(std::int32_t keycode, std::uint16_t modifiers) {
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  switch (keycode) {
    case SDLK_ESCAPE:
      return "\x1b";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "\r";
    case SDLK_BACKSPACE:
      return "\b";
    case SDLK_TAB:
      return shift ? keys::ExtendedKey(keys::scan::kShiftTab) : "\t";
    case SDLK_UP:
      return keys::ExtendedKey(keys::scan::kUp);
    case SDLK_DOWN:
      return keys::ExtendedKey(keys::scan::kDown);
    case SDLK_LEFT:
      return keys::ExtendedKey(keys::scan::kLeft);
    case SDLK_RIGHT:
      return keys::ExtendedKey(keys::scan::kRight);
    case SDLK_HOME:
      return keys::ExtendedKey(keys::scan::kHome);
    case SDLK_END:
      return keys::ExtendedKey(keys::scan::kEnd);
    case SDLK_PAGEUP:
      return keys::ExtendedKey(keys::scan::kPageUp);
    case SDLK_PAGEDOWN:
      return keys::ExtendedKey(keys::scan::kPageDown);
    case SDLK_INSERT:
      return keys::ExtendedKey(keys::scan::kInsert);
    case SDLK_DELETE:
      return keys::ExtendedKey(keys::scan::kDelete);
    case SDLK_F11:
      return keys::ExtendedKey(keys::scan::kF11);
    case SDLK_F12:
      return keys::ExtendedKey(keys::scan::kF12);
    default:
      break;
  }
  // SDL numbers F1 to F10 consecutively, so the distance from F1 is added to the plain or shifted
  // base: F3 gives the base + 2. F11 and F12 have constants of their own above.
  if (keycode >= SDLK_F1 && keycode <= SDLK_F10)
    return keys::ExtendedKey((shift ? keys::scan::kShiftF1 : keys::scan::kF1) +
                             (keycode - SDLK_F1));
  // Ctrl+letter types no text: its control code, as a terminal sends it.
  if (ctrl && keycode >= SDLK_a && keycode <= SDLK_z)
    return std::string(1, static_cast<char>(keycode - SDLK_a + 1));
  // Keys that type text end here. They also arrive as SDL_TEXTINPUT, so a text returned for them
  // would enter each character twice.
  return std::nullopt;
}

std::vector<std::string> TextKeys(const char* utf8) {
  std::vector<std::string> keys;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p != 0) {
    char32_t value = *p;
    int more = 0;
    if (value >= 0xF0) {
      value &= 0x07;
      more = 3;
    } else if (value >= 0xE0) {
      value &= 0x0F;
      more = 2;
    } else if (value >= 0xC0) {
      value &= 0x1F;
      more = 1;
    }
    ++p;
    // Each continuation byte adds six bits: C3 A9 starts as 3 with one byte to come, and 3 << 6 |
    // 0x29 gives 0xE9. The closing zero is no continuation byte, so a sequence cut short never
    // reads past the end.
    for (; more > 0 && (*p & 0xC0) == 0x80; --more, ++p) value = value << 6 | (*p & 0x3FU);
    if (more != 0) continue;  // cut off
    // Control characters are left to WindowKeyText, which gives Enter, Tab, Backspace and
    // Ctrl+letter.
    if (value < 0x20 || value == 0x7F) continue;
    if (value < 0x80) {
      keys.emplace_back(1, static_cast<char>(value));
    } else if (const std::optional<std::uint8_t> code = video::UnicodeToCp437(value)) {
      keys.emplace_back(1, static_cast<char>(*code));
    }
  }
  return keys;
}

WindowPresenter::WindowPresenter() {
  // The program has its own signal handling and sound.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  [[maybe_unused]] const DesktopLibraries desktop;
  if (!DesktopThere())
    throw std::runtime_error(
        "cannot open a window: no desktop (DISPLAY and WAYLAND_DISPLAY are not set)");
  // A window on the desktop, not a screen of its own on the console's display.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  // The hints must be set before this call, since SDL chooses its video driver while it starts up.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw SdlError("cannot open a window");
  window_ = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             video::kGraphicsWidth, video::kGraphicsHeight,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ != nullptr)
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 video::kGraphicsWidth, video::kGraphicsHeight);
  // A step is skipped when the one before it failed, so a null texture stands for a failure of any
  // of the three. The destructor does not run when a constructor throws, so whatever was made is
  // released here.
  if (texture_ == nullptr) {
    // The message is taken before the cleanup, whose SDL calls could replace it.
    const std::runtime_error error = SdlError("cannot open a window");
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_Quit();
    throw error;
  }
  SDL_RenderSetLogicalSize(renderer_, video::kGraphicsWidth,
                           video::kGraphicsHeight);  // the shape kept
  SDL_SysWMinfo info;
  // SDL fills in the window information only when told which version of the struct the caller was
  // built with.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    // The descriptor belongs to SDL's own X11 connection: it is for waiting on, not for reading or
    // closing. On other desktops it stays -1, and MaxSleepMs falls back to kPollMs.
    connection_fd_ = ConnectionNumber(info.info.x11.display);
    native_window_ = info.info.x11.window;
  }
  SDL_StartTextInput();
}

WindowPresenter::~WindowPresenter() {
  [[maybe_unused]] const DesktopLibraries desktop;
  SDL_DestroyTexture(texture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
  SDL_Quit();  // all of it: the library's D-Bus connection goes too
}

int WindowPresenter::MaxSleepMs() const {
  if (!shown_) return -1;
  // With the connection to sleep on, a look now and then only in case the library read
  // events off it in passing.
  return connection_fd_ >= 0 ? 250 : kPollMs;
}

std::string WindowPresenter::Show(const video::GraphicsScreen& graphics, CellArea /*area*/,
                                  bool /*again*/) {
  [[maybe_unused]] const DesktopLibraries desktop;
  const std::span<const std::uint8_t> pixels = graphics.Pixels();
  // At the first call pixels_ is empty, so the lengths differ and the picture counts as changed.
  const bool changed = !std::equal(pixels.begin(), pixels.end(), pixels_.begin(), pixels_.end());
  if (changed) pixels_.assign(pixels.begin(), pixels.end());
  if (!shown_) {
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    shown_ = true;
    // Drawn even when the picture is unchanged, because Hide keeps pixels_ and the same screen may
    // be shown again.
    Draw();
  } else if (changed) {
    Draw();
  }
  return {};
}

std::string WindowPresenter::Hide() {
  [[maybe_unused]] const DesktopLibraries desktop;
  if (shown_) SDL_HideWindow(window_);
  shown_ = false;
  return {};
}

void WindowPresenter::Draw() {
  [[maybe_unused]] const DesktopLibraries desktop;
  void* target = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &target, &pitch) != 0) {
    // A failed lock skips this frame and leaves its reason for Problem() instead of throwing. A
    // later success does not clear it.
    problem_ = std::string("cannot draw the window: ") + SDL_GetError();
    return;
  }
  for (int y = 0; y < video::kGraphicsHeight; ++y) {
    // The pitch is in bytes and may be more than the width times 4, so the row's start is worked
    // out on a byte pointer. A locked texture need not hold its old contents, so every pixel is
    // written again.
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target) +
                                                 static_cast<std::ptrdiff_t>(y) * pitch);
    for (int x = 0; x < video::kGraphicsWidth; ++x) {
      const video::Rgb colour =
          video::kPcPalette[pixels_[static_cast<std::size_t>(y * video::kGraphicsWidth + x)] & 15U];
      // Packed as opaque ARGB: red 170, green 85, blue 0 gives 0xFFAA5500.
      row[x] = 0xFF000000U | std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 |
               colour.blue;
    }
  }
  SDL_UnlockTexture(texture_);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  // Clears the bars beside the picture too, which the copy does not cover when the window has
  // another shape.
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

void WindowPresenter::TakeInput(std::deque<keys::InputEvent>& events) {
  [[maybe_unused]] const DesktopLibraries desktop;
  SDL_PumpEvents();
  SDL_Event event;
  // The queue is emptied even while the window is hidden, so that old keys do not turn up at the
  // next Show.
  while (SDL_PollEvent(&event) == 1) {
    switch (event.type) {
      case SDL_QUIT:
        if (shown_) events.emplace_back(std::string("\x1b"));
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE && shown_)
          events.emplace_back(std::string("\x1b"));
        if ((event.window.event == SDL_WINDOWEVENT_EXPOSED ||
             event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) &&
            shown_)
          Draw();
        break;
      case SDL_KEYDOWN:
        if (shown_) {
          if (std::optional<std::string> key =
                  WindowKeyText(event.key.keysym.sym, event.key.keysym.mod))
            events.emplace_back(std::move(*key));
        }
        break;
      case SDL_TEXTINPUT:
        if (shown_) {
          // One text event can hold several characters, and each becomes a key event of its own.
          for (std::string& key : TextKeys(event.text.text)) events.emplace_back(std::move(key));
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace gmecm::pictures
