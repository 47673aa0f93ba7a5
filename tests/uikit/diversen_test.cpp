/*
 * Checks how typed keys, pushed text, hot keys and mouse clicks all reach a program through GetKey
 * as key texts. Input is scripted on a fixture in advance, and GetKey then takes it in order, with
 * pushed text ahead of the script. A hot key runs its callback inside GetKey and comes back as an
 * empty text, while a click comes back as a text holding its row and column. The mouse tests set
 * the installed flag before MouseInit, since without it clicks are thrown away. The last test
 * calls the mouse functions directly and checks their registers.
 */
#include "uikit/diversen.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "keys/key_decoder.hpp"
#include "keys/keyboard.hpp"
#include "os/signals.hpp"
#include "support/case_name.hpp"
#include "support/program_fixture.hpp"

namespace gmecm::uikit {
namespace {

using keys::ExtendedKey;
using keys::MouseEvent;
namespace scan = keys::scan;

TEST(GetKey, TypeAheadComesFirstAndOnlyItsFirstKey) {
  const std::tuple<std::string, std::string> cases[] = {
      {"x", "x"},
      {ExtendedKey(scan::kUp), ExtendedKey(scan::kUp)},
      {"ab", "a"},  // the rest of the type-ahead is dropped
      {ExtendedKey(scan::kF1) + "b", ExtendedKey(scan::kF1)},
  };
  for (const auto& [pushed, first] : cases) {
    test::ProgramFixture b;
    // This key waits behind the pushed text and shows afterwards that nothing of the pushed text
    // is left.
    b.script.Key("k");
    PushKey(b.kit, pushed);
    // ReadRawKey gives the first key but leaves it in place, so GetKey returns the same one.
    // GetKey then empties KeyAheadText, which is why the "b" of "ab" is never seen.
    EXPECT_EQ(ReadRawKey(b.kit), first);
    EXPECT_EQ(GetKey(b.kit), first);
    EXPECT_EQ(b.kit.KeyAheadText, "");
    EXPECT_EQ(GetKey(b.kit), "k");
  }
}

TEST(GetKey, WaitsForAKeyThatComesLater) {
  test::ProgramFixture b;
  b.script.Key("z", 5000);
  EXPECT_EQ(GetKey(b.kit), "z");
  // The key is due after 5000 ms, so the fixture's clock must have moved on by at least 5,000,000
  // microseconds.
  EXPECT_GE(b.clock.MonotonicMicros(), 5'000'000);
}

// Which utility a hot key starts, and with what.
TEST(GetKey, AQuitRequestEndsKeysTypedAheadAtTheNextKey) {
  test::ProgramFixture b;
  for (int i = 0; i < 40; ++i) b.script.Key("z", 0);  // typed ahead all at once
  // The handlers must be in place before the raise, or SIGTERM would end the test process.
  // Clearing the request next keeps an earlier one from ending the first GetKey.
  os::InstallSignalHandlers();
  os::ClearQuitRequest();
  EXPECT_EQ(GetKey(b.kit), "z");
  ASSERT_TRUE(b.keyboard.KeyWaiting());
  // A signal raised by a thread for itself is handled before raise returns, so the request is
  // already set when GetKey is called.
  std::raise(SIGTERM);
  // The keys still waiting are taken without a wait, and the first of them ends it.
  EXPECT_THROW(GetKey(b.kit), keys::QuitRequest);
  // The request and the wake-up belong to the whole process, so they are cleared here to keep
  // later tests from seeing them.
  os::ClearQuitRequest();
  os::DrainSignalWake();
}

TEST(GetKey, HotKeysRunTheirUtilityAndGiveAnEmptyKey) {
  // Codes count up from Shift+F1, so adding 9 gives Shift+F10. The first three function keys pass
  // "1", "2" and "3" as the port.
  const std::pair<int, std::string> cases[] = {
      {scan::kShiftF1 + 9, "memory"},  {scan::kShiftF1, "print 1"},
      {scan::kShiftF1 + 1, "print 2"}, {scan::kShiftF1 + 2, "print 3"},
      {scan::kShiftTab, "calendar"},
  };
  for (const auto& [code, expected] : cases) {
    test::ProgramFixture b;
    std::vector<std::string> ran;
    b.kit.hot_keys.ShowMemory = [&](Kit&) { ran.push_back("memory"); };
    b.kit.hot_keys.ShowCalendar = [&](Kit&) { ran.push_back("calendar"); };
    b.kit.hot_keys.ScreenPrint = [&](Kit&, std::string_view port) {
      ran.push_back("print " + std::string(port));
    };
    b.script.Key(ExtendedKey(code));
    b.script.Key("a");
    // GetKey returns at once after the utility instead of waiting for another key, so its callers
    // must accept an empty text. The "a" stays queued for the next call.
    EXPECT_EQ(GetKey(b.kit), "") << expected;
    EXPECT_EQ(ran, std::vector<std::string>{expected});
    EXPECT_EQ(GetKey(b.kit), "a");
  }
}

TEST(GetKey, HotKeyWithoutItsUtilityGivesAnEmptyKey) {
  test::ProgramFixture b;
  b.script.Extended(scan::kShiftF1 + 9);
  EXPECT_EQ(GetKey(b.kit), "");
}

TEST(GetKey, AUtilityWaitingForKeysDoesNotStartItselfAgain) {
  test::ProgramFixture b;
  std::vector<std::string> inner_keys;
  // The callback reads keys through the same GetKey that started it. The second Shift+Tab must
  // give an empty text there without entering the callback again, or inner_keys would hold further
  // entries.
  b.kit.hot_keys.ShowCalendar = [&](Kit& kit) {
    inner_keys.push_back(GetKey(kit));  // Shift+Tab again
    inner_keys.push_back(GetKey(kit));  // Esc
  };
  b.script.Extended(scan::kShiftTab);
  b.script.Extended(scan::kShiftTab);
  b.script.Key("\x1b");
  EXPECT_EQ(GetKey(b.kit), "");
  EXPECT_EQ(inner_keys, (std::vector<std::string>{"", "\x1b"}));
  // The count has to be back at zero once the utility returns, as it marks that one is still
  // running.
  EXPECT_EQ(b.kit.hot_keys_running, 0);
}

// Adding ten keeps both numbers at two digits: rows 1 to 25 become 11 to 35 and columns 1 to 80
// become 11 to 90. With a space before each the text is always six characters, as in 12, 40 to "
// 22 50".
TEST(MouseClickText, RowAndColumnPlusTenAsNumberTexts) {
  const std::tuple<int, int, std::string> cases[] = {
      {12, 40, " 22 50"}, {1, 1, " 11 11"}, {25, 80, " 35 90"}};
  for (const auto& [row, column, text] : cases) {
    EXPECT_EQ(MouseClickText(row, column), text);
    int r = 0, c = 0;
    ASSERT_TRUE(ReadMouseClick(text, r, c));
    EXPECT_EQ(r, row);
    EXPECT_EQ(c, column);
  }
  // A text that is too short or has a letter among its digits must be refused, so that ordinary
  // keys are not taken for clicks.
  for (const std::string other : {"a", " 22 5", " 2x 50", "\0H", ""}) {
    int r = 0, c = 0;
    EXPECT_FALSE(ReadMouseClick(other, r, c)) << other;
  }
}

// Events are given as row, column, button, and true for a press or false for a release. GetKey is
// called once for each expected text, so an event that yields no key must not be listed in keys.
struct ClickCase {
  std::string name;
  std::vector<keys::InputEvent> input;
  std::vector<std::string> keys;  // what GetKey gives, in order
};

class Clicks : public ::testing::TestWithParam<ClickCase> {};

TEST_P(Clicks, BecomeKeyTexts) {
  const ClickCase& c = GetParam();
  test::ProgramFixture b;
  b.kit.mouse.installed = true;
  MouseInit(b.kit);
  for (const keys::InputEvent& e : c.input) {
    if (const auto* key = std::get_if<std::string>(&e)) {
      b.script.Key(*key, 10);
    } else {
      b.script.Mouse(std::get<MouseEvent>(e), 10);
    }
  }
  for (const std::string& key : c.keys) EXPECT_EQ(GetKey(b.kit), key);
  // The pointer must be hidden again when GetKey returns.
  EXPECT_FALSE(b.kit.mouse.shown);
}

// It is the press of button 0 that makes the key: a press with no release still gives one, and a
// release adds none. Button 2 gives nothing, so the "a" after it is the first key.
INSTANTIATE_TEST_SUITE_P(
    Cases, Clicks,
    ::testing::Values(
        ClickCase{
            "LeftClick", {MouseEvent{12, 40, 0, true}, MouseEvent{12, 40, 0, false}}, {" 22 50"}},
        ClickCase{"TwoClicksTwoKeys",
                  {MouseEvent{1, 1, 0, true}, MouseEvent{1, 1, 0, false}, MouseEvent{5, 7, 0, true},
                   MouseEvent{5, 7, 0, false}},
                  {" 11 11", " 15 17"}},
        ClickCase{"RightButtonIsNoKey",
                  {MouseEvent{3, 3, 2, true}, MouseEvent{3, 3, 2, false}, std::string("a")},
                  {"a"}},
        ClickCase{
            "PressWithoutRelease", {MouseEvent{2, 9, 0, true}, std::string("q")}, {" 12 19", "q"}},
        ClickCase{"KeyBetweenClicks",
                  {MouseEvent{4, 4, 0, true}, MouseEvent{4, 4, 0, false}, std::string("w"),
                   MouseEvent{6, 6, 0, true}, MouseEvent{6, 6, 0, false}},
                  {" 14 14", "w", " 16 16"}}),
    test::CaseName());

TEST(Mouse, WithoutADriverClicksAreDroppedAndKeysWork) {
  test::ProgramFixture b;
  MouseInit(b.kit);
  EXPECT_EQ(b.kit.MousePresent, 0);
  b.script.Mouse(MouseEvent{12, 40, 0, true});
  b.script.Mouse(MouseEvent{12, 40, 0, false});
  b.script.Key("k");
  EXPECT_EQ(GetKey(b.kit), "k");
  // The clicks were taken off the queue while GetKey looked for "k", not kept for later.
  EXPECT_FALSE(b.keyboard.ReadMouse().has_value());
}

TEST(MouseCall, DriverFunctions) {
  test::ProgramFixture b;
  b.kit.mouse.installed = true;
  const MouseRegisters reset = MouseCall(b.kit, MouseFunction::kReset, 0, 0, 0);
  EXPECT_EQ(reset.ax, -1);
  // Only this one bit is tested, so a bx of 2 or of 3 would pass.
  EXPECT_EQ(reset.bx & 2, 2);
  // Positions are in units of 8 to a character cell, so 80 by 25 cells span 0 to 639 and 0 to 199.
  // 640, 200 is one past both ends.
  MouseCall(b.kit, MouseFunction::kSetPosition, 0, 640, 200);  // beyond the corner: held there
  EXPECT_EQ(b.kit.mouse.x, 639);
  EXPECT_EQ(b.kit.mouse.y, 199);

  b.script.Mouse(MouseEvent{3, 5, 0, true});
  b.script.Mouse(MouseEvent{4, 6, 0, false});
  // The press at row 3, column 5 is reported as cx = (5 - 1) * 8 = 32 and dx = (3 - 1) * 8 = 16.
  // Here ax is the button state and bx the number of presses since the last such call.
  const MouseRegisters press = MouseCall(b.kit, MouseFunction::kPressData, 0, 0, 0);
  EXPECT_EQ(press.ax, 1);
  EXPECT_EQ(press.bx, 1);
  EXPECT_EQ(press.cx, 32);
  EXPECT_EQ(press.dx, 16);
  const MouseRegisters release = MouseCall(b.kit, MouseFunction::kReleaseData, 0, 0, 0);
  EXPECT_EQ(release.ax, 0);
  EXPECT_EQ(release.bx, 1);
  EXPECT_EQ(release.cx, 40);
  EXPECT_EQ(release.dx, 24);
  // The counts start again after each call.
  EXPECT_EQ(MouseCall(b.kit, MouseFunction::kPressData, 0, 0, 0).bx, 0);
}

}  // namespace
}  // namespace gmecm::uikit
