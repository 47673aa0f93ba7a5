/*
 * Checks the SDL window that shows the graphics screen, from key translation up to the whole
 * terminal. The key tests call the translation functions directly and need no display. The others
 * run on a test X display: one searches screenshots for the picture's pixels, the other pushes SDL
 * events into the queue and reads them back through Terminal and Keyboard. SDL's events arrive
 * only while somebody takes the window's input, so both keep doing that while they wait.
 */
#include "pictures/window_presenter.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "keys/keyboard.hpp"
#include "os/clock.hpp"
#include "support/terminal_pty.hpp"
#include "support/test_picture.hpp"
#include "support/x_display.hpp"
#include "terminal/terminal.hpp"

namespace gmecm::pictures {
namespace {

TEST(WindowKeys, KeysAreThoseTheTerminalWouldGive) {
  // Key code, modifiers and expected text. Function keys count up from a base code, so F10 is kF1
  // + 9 and Shift+F2 is kShiftF1 + 1, while F12 has a code of its own.
  const std::vector<std::tuple<std::int32_t, std::uint16_t, std::string>> cases = {
      {SDLK_ESCAPE, 0, "\x1b"},
      {SDLK_RETURN, 0, "\r"},
      {SDLK_KP_ENTER, 0, "\r"},
      {SDLK_BACKSPACE, 0, "\b"},
      {SDLK_TAB, 0, "\t"},
      {SDLK_TAB, KMOD_LSHIFT, keys::ExtendedKey(keys::scan::kShiftTab)},
      {SDLK_F1, 0, keys::ExtendedKey(keys::scan::kF1)},
      {SDLK_F10, 0, keys::ExtendedKey(keys::scan::kF1 + 9)},
      {SDLK_F2, KMOD_RSHIFT, keys::ExtendedKey(keys::scan::kShiftF1 + 1)},
      {SDLK_F12, 0, keys::ExtendedKey(keys::scan::kF12)},
      {SDLK_UP, 0, keys::ExtendedKey(keys::scan::kUp)},
      {SDLK_LEFT, 0, keys::ExtendedKey(keys::scan::kLeft)},
      {SDLK_PAGEDOWN, 0, keys::ExtendedKey(keys::scan::kPageDown)},
      {SDLK_DELETE, 0, keys::ExtendedKey(keys::scan::kDelete)},
      {SDLK_c, KMOD_LCTRL, "\x03"},
  };
  for (const auto& [keycode, modifiers, text] : cases)
    EXPECT_EQ(WindowKeyText(keycode, modifiers), text) << keycode;
  // Keys that type text come as text input instead.
  EXPECT_EQ(WindowKeyText(SDLK_z, 0), std::nullopt);
  EXPECT_EQ(WindowKeyText(SDLK_SPACE, KMOD_LSHIFT), std::nullopt);
  // The input is UTF-8 and the result holds one string per key: the two bytes of e-acute become
  // the single byte 0x82, and the three of the euro sign give no entry.
  EXPECT_EQ(TextKeys("zX+ \xc3\xa9\xe2\x82\xac"),
            (std::vector<std::string>{"z", "X", "+", " ", "\x82"}))
      << "e-acute is CP437 130; the euro sign has no code";
}

class WindowOnX : public testing::Test {
 protected:
  // SDL chooses its display from the environment, so this must run before a test makes a window.
  // With WAYLAND_DISPLAY left set, the window could open on a Wayland desktop, where the
  // screenshots of x_ would not find it.
  void SetUp() override {
    NEED_X_DISPLAY(x_);
    ::setenv("DISPLAY", x_.Name().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
  }
  // A fixture member, so each test has its own and it outlives the windows made in the test's
  // body.
  test::XDisplay x_;
};

// Where the picture shows on the screen once the window has come up (-1 when it does not
// within a few seconds): the window's events are taken meanwhile, as the terminal takes them.
test::PicturePlace PlaceOnScreen(const test::XDisplay& x, WindowPresenter& window,
                                 const video::GraphicsScreen& picture, bool expected = true) {
  std::deque<keys::InputEvent> events;
  test::PicturePlace place;
  // Waiting for the picture to appear takes up to 40 looks, at least 2 seconds of sleep in all;
  // waiting for it to go takes up to 3.
  for (int look = 0; look < (expected ? 40 : 3); ++look) {
    window.TakeInput(events);
    ::usleep(50'000);
    window.TakeInput(events);
    std::string error;
    const test::RgbPicture screen = x.Screenshot(error);
    EXPECT_EQ(error, "");
    place = test::FindPicture(screen, test::RgbOf(picture));
    // Stops at the first look that agrees with `expected`. When none does, the last place found is
    // returned and the caller's check on x fails.
    if ((place.x >= 0) == expected) break;
  }
  // No key was pressed, so showing, drawing or hiding the window must not produce input of its
  // own.
  EXPECT_TRUE(events.empty());
  return place;
}

TEST_F(WindowOnX, ShowsThePictureAndHidesIt) {
  const video::GraphicsScreen picture = test::TestPicture();
  WindowPresenter window;
  EXPECT_FALSE(window.Shown());
  EXPECT_EQ(window.WakeFd(), -1) << "nothing to wake for while hidden";
  EXPECT_EQ(window.Show(picture, {25, 80}, false), "") << "nothing for the terminal";
  EXPECT_TRUE(window.Shown());
  EXPECT_GE(window.WakeFd(), 0) << "the X connection";
  EXPECT_GE(PlaceOnScreen(x_, window, picture).x, 0)
      << "the whole picture, pixel for pixel, somewhere on the screen";
  EXPECT_EQ(window.Problem(), "");

  // A change is drawn; hidden, it is gone from the screen.
  video::GraphicsScreen changed = picture;
  changed.DrawLine(0, 250, 639, 250, 13);
  window.Show(changed, {25, 80}, false);
  EXPECT_GE(PlaceOnScreen(x_, window, changed).x, 0);
  window.Hide();
  // With `expected` false the search ends as soon as one screenshot lacks the picture.
  EXPECT_LT(PlaceOnScreen(x_, window, changed, false).x, 0);
}

// The window's keys reach the program through the terminal's wait, as typed keys do;
// closing the window is Esc.
TEST_F(WindowOnX, KeysComeInThroughTheTerminal) {
  test::TerminalPty pty;
  {
    video::TextScreen screen;
    os::SystemClock clock;
    // A terminal without pictures: it answers only the device attributes.
    pty.Answer("\x1b[?62;22c");
    terminal::Terminal terminal(screen, clock, pty.Options(GraphicsMode::kAuto));
    ASSERT_EQ(terminal.Graphics().mode, GraphicsMode::kWindow) << terminal.Graphics().note;
    keys::Keyboard keyboard(terminal);
    video::GraphicsScreen graphics = test::TestPicture();
    terminal.ShowGraphics(&graphics);
    graphics.SwitchToGraphics(screen);
    graphics.PutText(1, 1, "H=Help", 15, 0);
    terminal.Present();

    // The three events are queued in the order F1, "z", close, and the keys must come out in that
    // order.
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F1;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "z");
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    SDL_Event closing{};
    closing.type = SDL_WINDOWEVENT;
    closing.window.event = SDL_WINDOWEVENT_CLOSE;
    ASSERT_EQ(SDL_PushEvent(&closing), 1);
    std::vector<std::string> keys;
    // One wait may bring fewer than three keys, so it is repeated, at most 20 times so that a lost
    // key fails the comparison below instead of hanging the test.
    for (int turn = 0; turn < 20 && keys.size() < 3; ++turn) {
      keyboard.WaitForInput(500);
      while (keyboard.KeyWaiting()) keys.push_back(keyboard.ReadKey());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{keys::ExtendedKey(keys::scan::kF1), "z", "\x1b"}));

    // The terminal shows the braille text beside the window.
    EXPECT_NE(pty.Take().find("H=Help"), std::string::npos);
    graphics.SwitchToText(screen);
    terminal.Present();
    // The terminal was given the address of `graphics`, which is declared after it and so
    // destroyed first; the pointer is taken back before that.
    terminal.ShowGraphics(nullptr);
  }
}

}  // namespace
}  // namespace gmecm::pictures
