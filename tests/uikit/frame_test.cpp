#include "uikit/frame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keys/key_decoder.hpp"
#include "support/case_name.hpp"
#include "support/program_fixture.hpp"
#include "uikit/console.hpp"
#include "uikit/diversen.hpp"
#include "uikit/func2.hpp"
#include "uikit/window.hpp"

namespace gmecm::uikit {
namespace {

using keys::ExtendedKey;
using keys::MouseEvent;
using video::MakeAttribute;

struct FrameCase {
  const char* name;
  WindowStyle style;
  int top_left, horizontal, top_right, vertical, bottom_left, bottom_right;  // 0: untouched
};

class Frames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Frames, LinesInWhiteAndAShadowRightAndBelow) {
  const FrameCase& c = GetParam();
  test::ProgramFixture b;
  b.kit.KitColours[role::I] = 8;
  SetColour(b.kit, 3, 1);
  b.screen.ClearScreen();
  DrawFrame(b.kit, {5, 10, 9, 30}, c.style, 6);

  const auto ch = [&](int r, int col) { return b.screen.ReadCell(r, col, 0); };
  const auto attr = [&](int r, int col) { return b.screen.ReadCell(r, col, 1); };
  const int blank = ' ';
  EXPECT_EQ(ch(5, 10), c.top_left ? c.top_left : blank);
  EXPECT_EQ(ch(5, 20), c.horizontal ? c.horizontal : blank);
  EXPECT_EQ(ch(5, 30), c.top_right ? c.top_right : blank);
  EXPECT_EQ(ch(7, 10), c.vertical ? c.vertical : blank);
  EXPECT_EQ(ch(7, 30), c.vertical ? c.vertical : blank);
  EXPECT_EQ(ch(9, 10), c.bottom_left ? c.bottom_left : blank);
  EXPECT_EQ(ch(9, 30), c.bottom_right ? c.bottom_right : blank);
  if (c.top_left != 0) {
    EXPECT_EQ(attr(5, 10), MakeAttribute(15, 1));
  }
  EXPECT_EQ(attr(7, 20), MakeAttribute(3, 1));  // the inside is not touched

  const bool shadow = c.style != WindowStyle::kNone;
  for (int r = 6; r <= 9; ++r) {
    EXPECT_EQ(ch(r, 31), shadow ? 219 : blank) << "row " << r;
    if (shadow) {
      EXPECT_EQ(attr(r, 31), MakeAttribute(8, 6));
    }
  }
  EXPECT_EQ(ch(5, 31), blank);
  EXPECT_EQ(ch(10, 11), blank);
  for (int col = 12; col <= 31; ++col) {
    EXPECT_EQ(ch(10, col), shadow ? 223 : blank) << "column " << col;
  }
  EXPECT_EQ(ch(10, 32), blank);
  // The colours are as before.
  EXPECT_EQ(CurrentForeground(b.kit), 3);
  EXPECT_EQ(CurrentBackground(b.kit), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, Frames,
    ::testing::Values(
        FrameCase{"Style0Nothing", WindowStyle::kNone, 0, 0, 0, 0, 0, 0},
        FrameCase{"Style1SingleLines", WindowStyle::kSingle, 218, 196, 191, 179, 192, 217},
        FrameCase{"Style2DoubleLines", WindowStyle::kDouble, 201, 205, 187, 186, 200, 188},
        FrameCase{"Style3ShadowOnly", WindowStyle::kShadowOnly, 0, 0, 0, 0, 0, 0}),
    test::CaseName());

TEST(FillArea, FillsWithTheFirstCharacterAndKeepsTheColours) {
  test::ProgramFixture b;
  SetColour(b.kit, 2, 0);
  FillArea(b.kit, {3, 4, 4, 6}, "xyz", 14, 5);
  EXPECT_EQ(b.screen.RowText(3).substr(2, 5), " xxx ");
  EXPECT_EQ(b.screen.RowText(4).substr(2, 5), " xxx ");
  EXPECT_EQ(b.screen.ReadCell(4, 6, 1), MakeAttribute(14, 5));
  EXPECT_EQ(CurrentForeground(b.kit), 2);
  EXPECT_EQ(CurrentBackground(b.kit), 0);
}

// Scripted input for one WaitForKeyIn; clicks are a press and its release.
struct KeyInCase {
  std::string name;
  std::string keys;
  std::vector<keys::InputEvent> input;
  int result;
};

class WaitForKeys : public ::testing::TestWithParam<KeyInCase> {};

MouseEvent Press(int row, int column) {
  return MouseEvent{row, column, 0, true};
}
MouseEvent Release(int row, int column) {
  return MouseEvent{row, column, 0, false};
}

TEST_P(WaitForKeys, GivesThePositionOfTheKey) {
  const KeyInCase& c = GetParam();
  test::ProgramFixture b;
  b.kit.mouse.installed = true;
  MouseInit(b.kit);
  ASSERT_EQ(b.kit.MousePresent, -1);
  b.kit.hot_keys.ShowMemory = [](Kit&) {};
  // A page with footer buttons and a word in its own colours.
  ShowKeyFooter(b.kit, FooterKind::kBackToMenu);
  ShowKeyFooter(b.kit, FooterKind::kFieldBack);
  ShowKeyFooter(b.kit, FooterKind::kHelp);
  SetColour(b.kit, 14, 1);
  b.screen.MoveCursor(10, 20);
  b.screen.PutText("Yes No", false);
  for (const keys::InputEvent& e : c.input) {
    if (const auto* key = std::get_if<std::string>(&e)) {
      b.script.Key(*key);
    } else {
      b.script.Mouse(std::get<MouseEvent>(e));
    }
  }
  EXPECT_EQ(WaitForKeyIn(b.kit, c.keys), c.result);
  EXPECT_TRUE(b.script.Exhausted());
}

const std::string kF1 = ExtendedKey(keys::scan::kF1);
const std::string kF2 = ExtendedKey(keys::scan::kF1 + 1);

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitForKeys,
    ::testing::Values(
        KeyInCase{"ListedKey", "YN", {std::string("N")}, 2},
        KeyInCase{"EscAlways", "YN", {std::string("\x1b")}, 0},
        KeyInCase{"OthersIgnored", "YN", {std::string("x"), kF1, std::string("Y")}, 1},
        KeyInCase{"ExtendedCountsOnce", kF1 + kF2 + "A", {kF2}, 2},
        KeyInCase{"AfterExtended", kF1 + kF2 + "A", {std::string("A")}, 3},
        KeyInCase{"EnterOnly", "\r", {std::string(" "), std::string("\r")}, 1},
        KeyInCase{"EmptyKeyAfterHotKey", "YN", {ExtendedKey(keys::scan::kShiftF1 + 9)}, 0},
        KeyInCase{"ClickOnF1Button", "YN", {Press(24, 12), Release(24, 12)}, 119},
        KeyInCase{"ClickOnF2Button", "YN", {Press(24, 36), Release(24, 36)}, 120},
        KeyInCase{"ClickOnF3Button", "YN", {Press(24, 42), Release(24, 42)}, 121},
        KeyInCase{"ClickOnCharacter", "YN", {Press(10, 24), Release(10, 24)}, 2},
        KeyInCase{"ClickOnUnlisted",
                  "YN",
                  {Press(10, 21), Release(10, 21), Press(10, 20), Release(10, 20)},
                  1}),
    test::CaseName());

TEST(PromptBox, ClosesAndGivesTheCursorBack) {
  test::ProgramFixture b;
  CursorOn(b.kit);
  const video::TextScreen before = b.screen;
  b.script.Key("n");
  EXPECT_EQ(PromptBox(b.kit, "Sure ?\r(y/n)", 0, 7, "yn"), 2);
  ASSERT_FALSE(b.ScreensWith("Sure ?").empty());
  EXPECT_FALSE(b.ScreensWith("Sure ?").front()->CursorVisible());
  for (int r = 1; r <= video::kRows; ++r) EXPECT_EQ(b.screen.RowText(r), before.RowText(r));
  EXPECT_EQ(WindowCount(b.kit), 0);
  EXPECT_TRUE(b.screen.CursorVisible());
}

TEST(WaitMessage, AnyKeyCloses) {
  test::ProgramFixture b;
  b.script.Key(ExtendedKey(keys::scan::kDown));
  WaitMessage(b.kit, "Defaults Updated!", 0, 2);
  EXPECT_FALSE(b.ScreensWith("Defaults Updated!").empty());
  EXPECT_EQ(test::FindRow(b.screen, "Defaults Updated!"), 0);
  EXPECT_TRUE(b.script.Exhausted());
}

}  // namespace
}  // namespace gmecm::uikit
