/*
 * Runs MenuSelect on the fixture's screen with scripted keys and clicks, and checks the index it
 * gives back, the beeps and what is drawn. The input is queued before the call, because MenuSelect
 * comes back only once a choice is made. The snapshots in input.seen show the menu while it is up,
 * the first one before a key has acted; b.screen shows what is left afterwards. Items count from
 * one, so element 0 of an item array is an empty filler.
 */
#include "uikit/menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_fixture.hpp"
#include "uikit/console.hpp"

namespace gmecm::uikit {
namespace {

namespace scan = keys::scan;
using keys::ExtendedKey;

// The settings menu: four items shown (one a separator) in an array of upper bound 5.
const std::vector<std::string> kSettingsItems = {"",
                                                 "1  =  Change default settings.",
                                                 "2  =  Change colors.          ",
                                                 std::string(1, kMenuSeparator),
                                                 "3  =  Back to main menu.      ",
                                                 ""};
// Letter n chooses index n: the blank stands for the separator at 3, "3" for item 4, and Esc for
// index 5, which has no visible row. The length has to equal the items' upper bound, here 5.
const std::string kSettingsLetters = "12 3\x1B";
const std::string kSettingsPrompt = "Make your choice and press ENTER ...";

struct MenuFixture : test::ProgramFixture {
  int fg = 15, bg = 1;  // K on B
  int Run(const std::vector<std::string>& items = kSettingsItems,
          const std::string& letters = kSettingsLetters) {
    return MenuSelect(kit, items, letters, kSettingsPrompt, fg, bg);
  }
};

TEST(MenuSelect, SettingsMenuStandsWhereTheLayoutPutsIt) {
  MenuFixture b;
  b.FillPattern();
  SetColour(b.kit, 14, 3);
  const video::TextScreen before = b.screen;
  b.Key("\r");
  ASSERT_EQ(b.Run(), 1);
  const video::TextScreen& shown = b.input.seen.at(0);

  EXPECT_EQ(shown.ReadCell(9, 19, 0), 218);
  EXPECT_EQ(shown.ReadCell(9, 58, 0), 191);
  EXPECT_EQ(shown.ReadCell(16, 19, 0), 192);
  EXPECT_EQ(shown.ReadCell(16, 58, 0), 217);
  // RowText counts from zero, so offset 19 is column 20, the first inside the frame. The inside is
  // the prompt's 36 characters plus a blank on either side, and the 30-character items start at
  // column 20 + (36 - 30) / 2 = 23.
  EXPECT_EQ(shown.RowText(10).substr(19, 38), "   1  =  Change default settings.     ");
  EXPECT_EQ(shown.RowText(11).substr(22, 20), "2  =  Change colors.");
  EXPECT_EQ(shown.RowText(12).substr(19, 38), std::string(38, ' ')) << "the separator row";
  EXPECT_EQ(shown.RowText(13).substr(22, 24), "3  =  Back to main menu.");
  EXPECT_EQ(shown.RowText(14).substr(19, 38), std::string(38, ' '));
  EXPECT_EQ(shown.RowText(15).substr(19, 38), " " + kSettingsPrompt + " ");
  // Item 1 in the box's background on role C; the others in the box colours.
  for (int c = 23; c <= 52; ++c) ASSERT_EQ(shown.ReadCell(10, c, 1), 1 + 16 * 7) << c;
  EXPECT_EQ(shown.ReadCell(11, 23, 1), 15 + 16 * 1);
  EXPECT_FALSE(shown.CursorVisible());

  // Afterwards the box's rectangle is blank in the current colours; the rest (the
  // shadow included) is as it was.
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (r >= 9 && r <= 16 && c >= 19 && c <= 58) {
        ASSERT_EQ(b.screen.At(r, c), (video::Cell{' ', 14 + 16 * 3})) << r << "," << c;
      } else {
        ASSERT_EQ(b.screen.At(r, c), before.At(r, c)) << r << "," << c;
      }
    }
  }
}

// The arrows move through 1, 2 and 4 and wrap there, not at the empty fifth element. Hot letters
// choose at once, without Enter, and reach indexes the arrows pass over. A key with no meaning
// beeps and leaves the highlight in place, so "x", Down, Enter still gives 2.
TEST(MenuSelect, KeysAndClicksChooseAnIndex) {
  const std::string down = ExtendedKey(scan::kDown), up = ExtendedKey(scan::kUp);
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    int index;
    int beeps;
  } cases[] = {
      {"Enter takes the first item", {"\r"}, 1, 0},
      {"Down from 2 steps over the separator", {down, down, "\r"}, 4, 0},
      {"Up from 4 steps over the separator", {down, down, up, "\r"}, 2, 0},
      {"Up on the first wraps to the last", {up, "\r"}, 4, 0},
      {"Down on the last wraps to the first", {up, down, "\r"}, 1, 0},
      {"a hot letter", {"3"}, 4, 0},
      {"the separator's hot letter", {" "}, 3, 0},
      {"Esc as a hot letter", {"\x1B"}, 5, 0},
      {"a letter that is not hot beeps", {"x", down, "\r"}, 2, 1},
      {"other extended keys beep", {ExtendedKey(scan::kF1 + 4), "\r"}, 1, 1},
  };
  for (const auto& c : cases) {
    MenuFixture b;
    for (const auto& k : c.keys) b.Key(k);
    EXPECT_EQ(b.Run(), c.index) << c.what;
    EXPECT_EQ(b.Beeps(), c.beeps) << c.what;
  }
}

// The item area starts at column 22, one before the item text, and covers rows 10 to 13. A click
// on the separator's row gives 3, though the arrows skip it.
TEST(MenuSelect, ClicksOnItemRowsChooseAndOthersChangeNothing) {
  struct Case {
    int row, column;
    int index;  // 0: the click is ignored and Enter then takes item 1
  } cases[] = {
      {13, 30, 4},  // item 4
      {12, 30, 3},  // the separator's row
      {10, 22, 1},  // first column of the item area
      {14, 30, 0},  // the blank row under the items
      {15, 30, 0},  // the prompt
      {11, 21, 0},  // left of the item area
      {9, 30, 0},   // the frame
  };
  for (const auto& c : cases) {
    MenuFixture b;
    b.InstallMouse();
    b.Extended(scan::kDown);  // item 2, so an ignored click shows as no change
    b.Click(c.row, c.column);
    b.Key("\r");
    EXPECT_EQ(b.Run(), c.index == 0 ? 2 : c.index) << c.row << "," << c.column;
  }
}

TEST(MenuSelect, HotLettersWorkOnlyWhenAsLongAsTheUpperBound) {
  MenuFixture b;
  // Four letters do not match the upper bound of 5, so "2" only beeps. The blank then returns 1,
  // neither the highlighted 2 nor the 3 it gives as a hot letter.
  b.Keys({"2", ExtendedKey(scan::kDown), " "});
  EXPECT_EQ(b.Run(kSettingsItems, "12 3"), 1) << "the letters are off; space gives 1";
  EXPECT_EQ(b.Beeps(), 1);
}

TEST(MenuSelect, ColourEditorLettersIgnoreCaseAndTakeF1AsCharacter174) {
  std::vector<std::string> items(19);
  for (int k = 1; k <= 18; ++k) items[static_cast<std::size_t>(k)] = "Item " + std::to_string(k);
  // Seventeen letters and character 174 make 18, the upper bound of the items, so the letters are
  // in force. F1 arrives as the text of soft key 1, which is position 18.
  const std::string letters = std::string("ABCDEFGHIJKLMNOPQ") + '\xAE';
  struct Case {
    std::string key;
    int index;
  } cases[] = {{"c", 3}, {"C", 3}, {"q", 17}, {ExtendedKey(scan::kF1), 18}};
  for (const auto& c : cases) {
    MenuFixture b;
    b.keyboard.AssignSoftKey(1, "\xAE");
    b.Key(c.key);
    EXPECT_EQ(b.Run(items, letters), c.index) << c.key;
  }
}

TEST(MenuSelect, HighlightFollowsTheArrowsAndIgnoresColourCodesAtFirst) {
  const std::vector<std::string> items = {"", "|Vbright", "plain   ", ""};
  MenuFixture b;
  b.fg = 7;
  b.Keys({ExtendedKey(scan::kDown), "\r"});
  // Two items, widest 8, prompt 36: indent 14, box rows 10-15 from column 19.
  ASSERT_EQ(b.Run(items, ""), 2);
  // The first snapshot has item 1 highlighted, the second, after Down, item 2. The text starts at
  // column 20 + 14 = 34, which is offset 33 in the row.
  const auto& first = b.input.seen.at(0);
  const auto& second = b.input.seen.at(1);
  EXPECT_EQ(first.RowText(11).substr(33, 8), "bright  ");
  EXPECT_EQ(first.ReadCell(11, 34, 1), 1 + 16 * 7) << "the code is not applied to the highlight";
  EXPECT_EQ(second.ReadCell(11, 34, 1), 15 + 16 * 1) << "back in the box colours, code applied";
  EXPECT_EQ(second.ReadCell(12, 34, 1), 1 + 16 * 7);
}

}  // namespace
}  // namespace gmecm::uikit
