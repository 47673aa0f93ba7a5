/*
 * Checks the one-line field editor, key by key, and the prompts built on it. Most tests queue all
 * keys first, place the cursor where the field should start, run EditField and compare the
 * returned text with the sounds made. The result is either the edited text or an end code naming
 * the key that left the field, and the caller's text, maximum and key count are passed by
 * reference. A field that began empty comes back with a blank after its text, which is why many
 * expected results end in a space. Screens recorded at each key show what was drawn during the
 * edit.
 */
#include "uikit/field_editor.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/program_fixture.hpp"
#include "uikit/console.hpp"
#include "uikit/frame.hpp"

namespace gmecm::uikit {
namespace {

namespace scan = keys::scan;
using enum FieldKind;
using keys::ExtendedKey;

const std::string kHome = ExtendedKey(scan::kHome), kEnd = ExtendedKey(scan::kEnd);
const std::string kLeft = ExtendedKey(scan::kLeft), kRight = ExtendedKey(scan::kRight);
const std::string kUp = ExtendedKey(scan::kUp), kDown = ExtendedKey(scan::kDown);
const std::string kPgUp = ExtendedKey(scan::kPageUp), kPgDn = ExtendedKey(scan::kPageDown);
const std::string kIns = ExtendedKey(scan::kInsert), kDel = ExtendedKey(scan::kDelete);
// Function keys have consecutive codes, so F3 is two above F1 and F4 three above.
const std::string kF3 = ExtendedKey(scan::kF1 + 2), kF4 = ExtendedKey(scan::kF1 + 3);

// Each key as its own text: ordinary characters one by one, the named keys whole.
std::vector<std::string> Keys(std::initializer_list<std::string> parts) {
  std::vector<std::string> keys;
  for (const auto& p : parts) {
    // An extended key is two bytes beginning with NUL and must stay whole; split up, it would
    // reach the field as two ordinary characters. Keys({"ab", kUp}) gives three keys: "a", "b" and
    // Up.
    if (p.size() == 2 && p[0] == '\0') {
      keys.push_back(p);
    } else {
      for (char c : p) keys.emplace_back(1, c);
    }
  }
  return keys;
}

// maximum counts the places of the field, including one that typing leaves free for the cursor: a
// date of ten characters needs 11. beeps is an exact count, while error_sound only says whether
// the other sound was heard.
struct FieldCase {
  const char* what;
  FieldKind kind;
  std::string initial;
  int maximum;
  int function_keys;
  std::vector<std::string> keys;
  std::string result;
  int beeps = 0;
  bool error_sound = false;
};

void RunCases(const std::vector<FieldCase>& cases) {
  for (const auto& c : cases) {
    test::ProgramFixture b;
    for (const auto& k : c.keys) b.Key(k);
    // The field starts wherever the cursor stands, so this has to come before EditField.
    b.screen.MoveCursor(5, 10);
    std::string text = c.initial;
    // EditField takes these two by reference and may change them, so it gets copies and the case
    // itself stays as written.
    int maximum = c.maximum, keys = c.function_keys;
    EXPECT_EQ(EditField(b.kit, text, maximum, c.kind, keys), c.result) << c.what;
    EXPECT_EQ(b.Beeps(), c.beeps) << c.what;
    EXPECT_EQ(b.Tones() > 0, c.error_sound) << c.what;
  }
}

TEST(EditField, DateFieldPutsSeparatorsAndRefusesImpossibleDigits) {
  // A digit is judged with those before it: in "45" the 4 is kept and the 5 refused, and in "0113"
  // the 3 is refused, leaving "01-1 ". A full field beeps, a wrong character makes the error
  // sound. In the overwriting case six Lefts go from behind "01-12-2026" to the 2 of the month,
  // and Insert switches to overwriting, so the 3 replaces it.
  RunCases({
      {"a whole date", kDate, "", 11, 0, Keys({"21122026\r"}), "21-12-2026 "},
      {"a fifth year digit", kDate, "", 11, 0, Keys({"211220267\r"}), "21-12-2026 ", 1},
      {"day 45", kDate, "", 11, 0, Keys({"45\r"}), "4 ", 0, true},
      {"month 13", kDate, "", 11, 0, Keys({"0113\r"}), "01-1 ", 0, true},
      {"letters", kDate, "", 11, 0, Keys({"1a\r"}), "1 ", 0, true},
      {"Backspace steps back over the separators", kDate, "", 11, 0, Keys({"2112\b\b05\r"}),
       "21-05- "},
      {"Home empties it and typing starts afresh", kDate, "", 11, 0,
       Keys({"2112", kHome, "0101\r"}), "01-01- "},
      {"Home alone", kDate, "", 11, 0, Keys({"2112", kHome, "\r"}), ""},
      {"overwriting a month digit is not checked", kDate, "", 11, 0,
       Keys({"01122026", kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kIns, "3\r"}), "01-13-2026 "},
      {"a two-digit year with maximum 9", kDate, "", 9, 0, Keys({"0101261\r"}), "01-01-26 ", 1},
  });
}

TEST(EditField, KindsAcceptTheirCharacters) {
  // A refused character is dropped and the edit goes on: "1-2.." loses the minus, which is not
  // first, and the second point, leaving "12. ". In a postcode the space after the fourth digit
  // comes by itself and letters turn to capitals. "12345" thus ends in two blanks, that space and
  // the one after the text.
  RunCases({
      {"postcode", kPostcode, "", 20, 0, Keys({"1234ab\r"}), "1234 AB "},
      {"postcode letter too early", kPostcode, "", 20, 0, Keys({"1a\r"}), "1 ", 0, true},
      {"postcode digit too late", kPostcode, "", 20, 0, Keys({"12345\r"}), "1234  ", 0, true},
      {"number", kNumber, "", 10, 0, Keys({"-1.5!\r"}), "-1.5! "},
      {"number: sign only first, one point", kNumber, "", 10, 0, Keys({"1-2..\r"}), "12. ", 0,
       true},
      {"number: no point after !", kNumber, "", 10, 0, Keys({"1!.!\r"}), "1! ", 0, true},
      {"digits and !", kDigits, "", 10, 0, Keys({"1!a\r"}), "1! ", 0, true},
      {"kCsvText keeps commas as points and quotes as apostrophes", kCsvText, "", 10, 0,
       Keys({"a,b\"\r"}), "a.b' "},
      {"free text", kPlain, "", 10, 0, Keys({"a,b\"\r"}), "a,b\" "},
  });
}

TEST(EditField, EditingKeys) {
  // Editing starts at the first position and in insert mode; the Insert key switches to
  // overwriting. With a maximum of 5, typing fills four places and a fifth character beeps, and
  // Right stops on the fourth. An initial text of exactly 5 is kept whole, but a longer one is
  // trimmed and cut to 4, so "  abcdefgh " becomes "abcd".
  RunCases({
      {"Delete in a full field does nothing", kText, "abcde", 5, 0, Keys({kDel, "\r"}), "abcde"},
      {"Delete under the cursor", kText, "abcd", 5, 0, Keys({kDel, "\r"}), "bcd"},
      {"Home and End in kText", kText, "abc", 10, 0, Keys({kEnd, "d", kHome, "x\r"}), "xabcd"},
      {"End is ignored in kPlain", kPlain, "abc", 10, 0, Keys({kEnd, "d\r"}), "dabc"},
      {"Left stops at the first position", kText, "ab", 10, 0, Keys({kLeft, "x\r"}), "xab"},
      {"Right never reaches the last position", kText, "abcd", 5, 0,
       Keys({kRight, kRight, kRight, kRight, kIns, "x\r"}), "abcx"},
      {"overwrite in the middle", kText, "", 10, 0, Keys({"abcd", kHome, kIns, "xy\r"}), "xycd "},
      {"overwrite on the last position of a full field", kText, "", 5, 0,
       Keys({"abcd", kIns, "x\r"}), "abcd ", 1},
      {"insert into a full field", kText, "", 5, 0, Keys({"abcde\r"}), "abcd ", 1},
      {"an initial text longer than the maximum", kText, "  abcdefgh ", 5, 0, Keys({"\r"}), "abcd"},
  });
}

TEST(EditField, EndCodes) {
  const std::string f1 = EndCode("F1"), f2 = EndCode("F2"), f3 = EndCode("F3");
  // An end code is three characters with a NUL at the end, so the length is given explicitly;
  // without it the string would stop at the NUL. "F2" typed into an empty field comes back with a
  // blank instead, which keeps the two apart.
  ASSERT_EQ(f2, std::string("F2\0", 3));
  // An end code replaces the typed text: "ab" followed by Up gives only the code. The function key
  // count also decides what Esc does: with 0 it ends the edit like Enter and keeps "ab ", with 3
  // it gives F1. With 3 allowed, F4 is ignored and the edit goes on to Enter.
  RunCases({
      {"Up with no function keys", kText, "", 10, 0, Keys({"ab", kUp}), f2},
      {"Up in kLine", kLine, "", 10, 0, Keys({kUp}), EndCode("UR")},
      {"Down in kText is Enter", kText, "", 10, 0, Keys({"ab", kDown}), "ab "},
      {"Down in kLine", kLine, "", 10, 0, Keys({kDown}), EndCode("DR")},
      {"Page Up in kLine", kLine, "", 10, 0, Keys({kPgUp}), EndCode("UP")},
      {"Page Down in kLine", kLine, "", 10, 0, Keys({kPgDn}), EndCode("DP")},
      {"Page keys outside kLine", kText, "", 10, 0, Keys({kPgUp, kPgDn, "a\r"}), "a "},
      {"Esc with no function keys", kText, "", 10, 0, Keys({"ab\x1B"}), "ab "},
      {"Esc with function keys", kText, "", 10, 3, Keys({"ab\x1B"}), f1},
      {"an allowed function key", kText, "", 10, 3, Keys({kF3}), f3},
      {"a function key beyond those allowed", kText, "", 10, 3, Keys({kF4, "\r"}), ""},
  });
}

TEST(EditField, DrawsTheFieldAndTheModeIndicator) {
  test::ProgramFixture b;
  b.Keys({"1", ExtendedKey(scan::kInsert), "\r"});
  // Black on 7 is attribute 0 + 16 * 7 = 112, which the field's cells must take over from the
  // current colours.
  SetColour(b.kit, 0, 7);
  b.screen.MoveCursor(5, 10);
  std::string text = "x";
  int maximum = 6, keys = 0;
  EXPECT_EQ(EditField(b.kit, text, maximum, kText, keys), "1x");
  EXPECT_EQ(text, "1x") << "the working text goes back to the caller";

  const auto& typed = b.input.seen.at(1);  // as Insert was taken
  // RowText counts from 0 and columns from 1, so position 9 is column 10. The field paints all six
  // places, columns 10 to 15, although only two hold text.
  EXPECT_EQ(typed.RowText(5).substr(9, 7), "1x     ");
  for (int c = 10; c <= 15; ++c) EXPECT_EQ(typed.ReadCell(5, c, 1), 0 + 16 * 7) << c;
  EXPECT_EQ(typed.RowText(23).substr(76, 3), "\xC4\xC4\xC4");
  EXPECT_EQ(typed.ReadCell(23, 77, 1), 0 + 16 * 3) << "H on A";
  EXPECT_TRUE(typed.CursorVisible());
  EXPECT_EQ(typed.CurrentRow(), 5);
  EXPECT_EQ(typed.CurrentColumn(), 11);
  // INS appears once the Insert key has been handled, that is, while typing overwrites. Before
  // that the place shows the frame's line.
  EXPECT_EQ(b.input.seen.at(2).RowText(23).substr(76, 3), "INS");
  EXPECT_FALSE(b.screen.CursorVisible()) << "the cursor as it was before";
}

TEST(EditField, ClicksEndTheEditWhenAllowed) {
  struct Case {
    int function_keys;
    int row, column;
    std::string result;
    int keys_after;
  } cases[] = {
      {30, 10, 20, "", 3},            // the click option
      {3, 10, 20, "a ", 3},           // no click option: ignored, Enter ends
      {3, 24, 45, EndCode("F3"), 3},  // on the "F3=Help" button
      {0, 24, 45, "a ", 0},           // no function keys: the button is ignored
  };
  for (const auto& c : cases) {
    test::ProgramFixture b;
    b.InstallMouse();
    // The button is nothing more than text on the screen, covering columns 42 to 48, so it must be
    // drawn before the edit. A click at column 45 falls inside it and acts as F3.
    b.screen.MoveCursor(24, 42);
    b.screen.SetTextColours(15, 1);
    b.screen.PutText("F3=Help", false);
    b.Type("a");
    b.Click(c.row, c.column);
    // Enter ends the edit in the cases where the click is ignored; without it they would wait for
    // a key that never comes.
    b.Key("\r");
    b.screen.MoveCursor(5, 10);
    std::string text;
    int maximum = 10, keys = c.function_keys;
    EXPECT_EQ(EditField(b.kit, text, maximum, kText, keys), c.result) << c.row << "," << c.column;
    EXPECT_EQ(keys, c.keys_after);
    if (c.function_keys >= 10) {
      EXPECT_EQ(b.screen.CurrentRow(), c.row);
      EXPECT_EQ(b.screen.CurrentColumn(), c.column);
    }
  }
}

TEST(EditField, TabTypesThePickedCharacterInKindsThatAllowIt) {
  struct Case {
    FieldKind kind;
    std::string result;
  } cases[] = {{kText, "\x81 "}, {kCsvText, "\x81 "}, {kLine, "\x81 "}, {kPlain, "a "}};
  for (const auto& c : cases) {
    test::ProgramFixture b;
    // In kPlain the Tab is ignored and the picker's keys reach the field: Right is
    // movement, Enter ends; so "a" is typed there to see something.
    if (c.kind == kPlain) {
      b.Keys({"\t", "a", "\r"});
    } else {
      // Tab opens the picker, Right moves one character on to \x81, the first Enter picks it and
      // the second ends the field.
      b.Keys({"\t", ExtendedKey(scan::kRight), "\r", "\r"});
    }
    b.screen.MoveCursor(5, 10);
    std::string text;
    int maximum = 10, keys = 0;
    EXPECT_EQ(EditField(b.kit, text, maximum, c.kind, keys), c.result) << static_cast<int>(c.kind);
  }
}

TEST(ReadAnswer, TakesTheRestOfTheRowAndEndsTheLineWhateverEndsIt) {
  struct Case {
    std::vector<std::string> keys;
    std::optional<std::string> answer;
  } cases[] = {
      {Keys({"  a b  \r"}), "a b"},
      {Keys({"ab\x1B"}), std::nullopt},
      // The field is columns 12-79; its last place stays free.
      {Keys({std::string(80, 'x'), "\r"}), std::string(67, 'x')},
  };
  for (const Case& c : cases) {
    test::ProgramFixture b;
    for (const auto& k : c.keys) b.Key(k);
    b.screen.MoveCursor(7, 12);
    EXPECT_EQ(ReadAnswer(b.kit), c.answer);
    // The cursor goes to the start of the next row after Esc as well as after Enter, so later
    // output does not land on the prompt.
    EXPECT_EQ(b.screen.CurrentRow(), 8);
    EXPECT_EQ(b.screen.CurrentColumn(), 1);
  }
}

TEST(InputBox, CalendarPromptStandsWhereTheGeometryPutsIt) {
  test::ProgramFixture b;
  b.FillPattern();
  // Copied after the pattern is drawn and before the box opens, so any cell the box fails to put
  // back shows as a difference.
  const video::TextScreen before = b.screen;
  b.Key("\x1B");
  EXPECT_EQ(InputBox(b.kit, "Insurt Date  \r", 0, 2, "", 11, kDate, 3), EndCode("F1"));
  const auto& shown = b.input.seen.at(0);
  // The corner characters fix the box at rows 9 to 15 and columns 32 to 48. Its 17 columns are the
  // 13 of the prompt, trailing blanks included, plus two on each side, so the text starts at
  // column 34.
  EXPECT_EQ(shown.ReadCell(9, 32, 0), 201);
  EXPECT_EQ(shown.ReadCell(9, 48, 0), 187);
  EXPECT_EQ(shown.ReadCell(15, 32, 0), 200);
  EXPECT_EQ(shown.ReadCell(15, 48, 0), 188);
  EXPECT_EQ(test::Find(shown, "Insurt Date"), (std::pair{11, 34}));
  EXPECT_EQ(shown.RowText(13).substr(32, 15), std::string(15, ' '));
  EXPECT_EQ(shown.ReadCell(13, 34, 1), 0 + 16 * 2);
  // The return at the end of the prompt leaves row 12 empty between the prompt on row 11 and the
  // field.
  EXPECT_EQ(shown.CurrentRow(), 13);
  EXPECT_EQ(shown.CurrentColumn(), 34);
  // Everything comes back but the mode indicator, which stays on row 23.
  for (int c = 77; c <= 79; ++c) b.screen.Set(23, c, before.At(23, c));
  EXPECT_TRUE(test::SameScreen(b.screen, before));
}

TEST(InputBox, PromptWithoutTrailingReturnPutsTheFieldOnTheNextLine) {
  test::ProgramFixture b;
  b.Type("ok\r");
  // Two lines, widest 20: s = 4, rows 9-16, columns 29-52.
  EXPECT_EQ(InputBox(b.kit, "First line\rSecond line is wider", 15, 1, "", 5, kText, 0), "ok ");
  const auto& shown = b.input.seen.at(0);
  // "Second line is wider" has 20 characters, and two more on each side make 24 columns, 29 to 52.
  // The prompt takes rows 11 and 12, and with no return at its end the field follows directly on
  // row 13.
  EXPECT_EQ(shown.ReadCell(9, 29, 0), 201);
  EXPECT_EQ(shown.ReadCell(16, 52, 0), 188);
  EXPECT_EQ(test::Find(shown, "First line"), (std::pair{11, 31}));
  EXPECT_EQ(test::Find(shown, "Second line"), (std::pair{12, 31}));
  EXPECT_EQ(shown.CurrentRow(), 13);
  EXPECT_EQ(shown.CurrentColumn(), 31);
}

}  // namespace
}  // namespace gmecm::uikit
