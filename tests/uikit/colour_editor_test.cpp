// The colour editor on the headless screen, its colour file in a temporary directory.
#include "uikit/colour_editor.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "keys/key_decoder.hpp"
#include "support/program_fixture.hpp"
#include "support/temp_dir.hpp"
#include "uikit/colours.hpp"
#include "util/one_based.hpp"

namespace gmecm::uikit {
namespace {

using test::ScreenDump;

// Cells the UTF-8 text takes: one per code point.
int Cells(const std::string& text) {
  // Continuation bytes in UTF-8 look like 10xxxxxx, so masking with 0xC0 leaves 0x80 and they are
  // not counted. "╔═" is six bytes but gives 2, the width TextAt has to be asked for.
  int n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Keys are queued before EditColours runs, as the editor takes them while it works and F1 or Q has
// to be there to end it. FileRoles decodes the file afresh from disk, which separates what was
// saved from what is only in KitColours.
struct EditorFixture : test::ProgramFixture {
  EditorFixture() { StoreColours(); }
  void F1() { Extended(keys::scan::kF1); }
  ColourRoles FileRoles() const { return DecodeColourFile(test::ReadBytes(dir / kColourFileName)); }
};

TEST(ColourEditor, DrawsEveryKindOfBoxInItsRoleColours) {
  EditorFixture b;
  b.F1();
  EXPECT_FALSE(EditColours(b.kit));
  // The screen as it stood when F1 was read: fully drawn, nothing edited yet.
  const video::TextScreen& s = b.input.seen.at(0);
  const ColourRoles& c = kDefaultColours;
  // The background counts in sixteens above the foreground, so 15 on 1 is 15 + 16 * 1 = 31.
  auto attr = [](int fg, int bg) { return fg + 16 * bg; };
  struct Sample {
    int row, column;
    std::string text;
    int attribute;
  };
  const Sample samples[] = {
      {2, 2, "21-12-26", attr(15, c[role::A])},
      {3, 76, "/:", attr(15, c[role::A])},
      {2, 13, "   HEA", attr(c[role::N], c[role::F])},  // the menu box covers the middle
      {2, 63, "v. X.X   ", attr(c[role::N], c[role::F])},
      {1, 12, "╔═", attr(15, c[role::F])},
      {9, 61, "FAULT & ERROR ", attr(c[role::L], c[role::D])},
      {16, 60, " HELP & INFO      ", attr(c[role::M], c[role::E])},
      {8, 2, "LETTER-COLOR", attr(c[role::J], c[role::A])},
      {23, 60, "──────", attr(c[role::H], c[role::A])},
      {24, 60, "Letters in info beam", attr(c[role::O], c[role::A])},
      {24, 2, "Function key's ", attr(15, c[role::G])},
      {25, 3, "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀", attr(c[role::I], c[role::A])},
  };
  for (const Sample& x : samples) {
    EXPECT_EQ(test::TextAt(s, x.row, x.column, Cells(x.text)), x.text) << x.text << "\n"
                                                                       << ScreenDump(s);
    // Only the first cell's attribute is compared, while the text is compared over its whole
    // width.
    EXPECT_EQ(s.ReadCell(x.row, x.column, 1), x.attribute) << x.text;
  }
  EXPECT_TRUE(test::Shows(s, "A  =  Common background 3")) << ScreenDump(s);
  EXPECT_TRUE(test::Shows(s, "O  =  Letter color info-beam 14"));
  EXPECT_TRUE(test::Shows(s, "F1 =  Restore 'Old' color's."));
  EXPECT_TRUE(test::Shows(s, "Make your choise and press ENTER..."));
  EXPECT_EQ(b.keyboard.SoftKey(1), "") << "F1 is itself again afterwards";
}

TEST(ColourEditor, LettersStepTheirRoleAndWrapAtTheTopOfItsRange) {
  struct Case {
    std::string letter;
    int presses;
    int start;
    int expected;
  };
  // A and G run from 0 to 7, H and O from 0 to 15, and a step past the top gives 0. A from 3
  // reaches 7 in four presses and 0 on the fifth; H going from 7 to 8 shows that it does not wrap
  // early.
  const Case cases[] = {
      {"A", 4, 3, 7},  {"A", 5, 3, 0}, {"a", 1, 7, 0},  {"G", 1, 7, 0},
      {"H", 1, 15, 0}, {"H", 1, 7, 8}, {"O", 2, 14, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter + " x" + std::to_string(c.presses));
    EditorFixture b;
    // 'A' gives 1 and 'O' gives 15, the numbering that KitColours and the decoded file share.
    const int role = std::toupper(static_cast<unsigned char>(c.letter[0])) - 'A' + 1;
    util::At(b.kit.KitColours, role) = static_cast<std::int16_t>(c.start);
    for (int i = 0; i < c.presses; ++i) b.Key(c.letter);
    b.Key("Q");
    EXPECT_TRUE(EditColours(b.kit));
    EXPECT_EQ(util::At(b.kit.KitColours, role), c.expected);
    EXPECT_EQ(b.FileRoles()[static_cast<std::size_t>(role)], c.expected) << "Q saved it";
    // The menu opened again shows the new value.
    const std::string line = std::string(ColourRoleText(role)) + " " + std::to_string(c.expected);
    EXPECT_TRUE(test::Shows(b.input.seen.back(), line)) << ScreenDump(b.input.seen.back());
  }
}

TEST(ColourEditor, BlackAndWhiteThenF1KeepsTheFileThenQSavesIt) {
  {
    EditorFixture b;
    b.Key("P");
    b.F1();
    EXPECT_FALSE(EditColours(b.kit));
    // F1 returns false and writes nothing, yet the edited scheme stays in KitColours, so a caller
    // must reload the file to drop the edit.
    EXPECT_EQ(b.kit.KitColours, kBlackAndWhiteColours) << "as edited until read back";
    EXPECT_EQ(b.FileRoles(), kDefaultColours);
    LoadKitColours(b.kit);  // what the settings menu does next
    EXPECT_EQ(b.kit.KitColours, kDefaultColours);
    // The samples were drawn again in black and white before F1.
    EXPECT_EQ(b.input.seen.at(1).ReadCell(8, 2, 1), 7) << ScreenDump(b.input.seen.at(1));
  }
  {
    EditorFixture b;
    // Set to a known scheme first, so that the last check can show P and Q leaving ColourTable
    // alone.
    b.kit.ColourTable = kDefaultColours;
    b.Key("P");
    b.Key("Q");
    EXPECT_TRUE(EditColours(b.kit));
    EXPECT_EQ(b.FileRoles(), kBlackAndWhiteColours);
    EXPECT_EQ(b.kit.ColourTable, kDefaultColours) << "the program's screens keep the old scheme";
  }
}

}  // namespace
}  // namespace gmecm::uikit
