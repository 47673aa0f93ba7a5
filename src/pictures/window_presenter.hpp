#pragma once
// The graphics screen in a window of its own on the desktop (SDL2), for terminals that
// show no pictures. The window is made at start, hidden, so that a desktop that cannot
// give one says so then; it is shown while the graphics screen is up and hidden again
// after. Its keys come in as the terminal's do, in the key decoder's form; closing the
// window is the Esc key.
//
// The terminal sleeps on the window's X11 connection too (WakeFd); on a desktop without
// one (Wayland) it looks at the window every kPollMs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pictures/picture_presenter.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace gmecm::pictures {

// The key text for a key pressed in the window (an SDL key code and its modifier bits),
// when it is one that gives no text of its own (Esc, Enter, F1, the arrows, Ctrl+letter);
// keys that type text come through TextKeys.
std::optional<std::string> WindowKeyText(std::int32_t keycode, std::uint16_t modifiers);
// The key texts of text typed in the window (UTF-8): one CP437 character each; characters
// CP437 lacks are dropped.
std::vector<std::string> TextKeys(const char* utf8);

class WindowPresenter final : public PicturePresenter {
 public:
  static constexpr int kPollMs = 20;
  // Throws std::runtime_error when there is no desktop or no window to be had.
  WindowPresenter();
  ~WindowPresenter() override;
  WindowPresenter(const WindowPresenter&) = delete;
  WindowPresenter& operator=(const WindowPresenter&) = delete;

  bool InTerminal() const override { return false; }
  std::string Show(const video::GraphicsScreen& graphics, CellArea area, bool again) override;
  std::string Hide() override;
  int WakeFd() const override { return shown_ ? connection_fd_ : -1; }
  int MaxSleepMs() const override;
  void TakeInput(std::deque<keys::InputEvent>& events) override;

  bool Shown() const { return shown_; }
  // What went wrong drawing the picture, if anything did (empty: nothing).
  const std::string& Problem() const { return problem_; }
  // The window's identity for the desktop (an X11 window number; 0 elsewhere).
  std::uint64_t NativeWindow() const { return native_window_; }

 private:
  void Draw();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int connection_fd_ = -1;
  std::uint64_t native_window_ = 0;
  bool shown_ = false;
  std::vector<std::uint8_t> pixels_;  // the colour numbers last drawn
  std::string problem_;
};

}  // namespace gmecm::pictures
