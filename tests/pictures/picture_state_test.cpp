#include "pictures/picture_state.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "video/graphics_screen.hpp"
#include "video/text_screen.hpp"

namespace gmecm::pictures {
namespace {

// No desktop while it lives: a terminal that said nothing gets the braille text.
class NoDesktop {
 public:
  NoDesktop() {
    for (int i = 0; i < 2; ++i) {
      const char* value = std::getenv(kNames[i]);
      saved_[i] = value != nullptr ? value : "";
      unsetenv(kNames[i]);
    }
  }
  ~NoDesktop() {
    for (int i = 0; i < 2; ++i)
      if (!saved_[i].empty()) setenv(kNames[i], saved_[i].c_str(), 1);
  }
  NoDesktop(const NoDesktop&) = delete;
  NoDesktop& operator=(const NoDesktop&) = delete;

 private:
  static constexpr const char* kNames[2] = {"DISPLAY", "WAYLAND_DISPLAY"};
  std::string saved_[2];
};

// The answers of kitty to the start's question: its graphics query, then the device
// attributes, which end the answers.
constexpr const char* kKittyAnswers = "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c";

// A terminal that answers after the start's wait (a slow one, on a busy machine): the choice
// made without its answers is made again once they are all in, unless the mode was asked
// for by name or a picture is up; a terminal that answered in time keeps its choice.
TEST(PictureState, LateAnswersChooseAgainWhileNoPictureIsUp) {
  NoDesktop no_desktop;
  struct Case {
    const char* what;
    GraphicsMode asked_for;
    bool answered_in_time;
    bool picture_up;
    GraphicsMode chosen;  // once the late answers are in
  };
  const Case cases[] = {
      {"auto", GraphicsMode::kAuto, false, false, GraphicsMode::kKitty},
      {"auto with a picture up", GraphicsMode::kAuto, false, true, GraphicsMode::kText},
      {"auto, answered in time", GraphicsMode::kAuto, true, false, GraphicsMode::kText},
      {"sixel by name", GraphicsMode::kSixel, false, false, GraphicsMode::kSixel},
  };
  const CellArea area{25, 80};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A build without libsixel refuses sixel by name (GraphicsQuery tests that).
    if (c.asked_for == GraphicsMode::kSixel && GMECM_HAS_SIXEL == 0) continue;
    GraphicsChoice choice;
    choice.asked = true;
    choice.terminal.answered = c.answered_in_time;
    choice.mode = ChooseGraphics(c.asked_for, choice.terminal, DesktopThere());
    PictureState state;
    state.Start(choice, area, c.asked_for != GraphicsMode::kAuto);
    video::TextScreen text;
    video::GraphicsScreen graphics;
    if (c.picture_up) {
      graphics.SwitchToGraphics(text);
      state.Show(&graphics);
      state.FollowUp();
    }
    std::string keys;
    state.LateAnswers().Feed("a", keys);
    EXPECT_FALSE(state.TakeLateAnswers(area)) << "not all answers are in";
    // (A terminal that answered in time sends no more answers.)
    if (!c.answered_in_time) state.LateAnswers().Feed(kKittyAnswers, keys);
    EXPECT_EQ(keys, "a") << "the answers are no keys";
    EXPECT_EQ(state.TakeLateAnswers(area), c.chosen != choice.mode);
    EXPECT_EQ(state.Choice().mode, c.chosen);
    EXPECT_EQ(state.Presenter() != nullptr, c.chosen != GraphicsMode::kText);
    EXPECT_FALSE(state.TakeLateAnswers(area)) << "the answers are taken once";
  }
}

}  // namespace
}  // namespace gmecm::pictures
