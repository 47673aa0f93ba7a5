#include "pages/bit_status_page.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "decode/data_pack.hpp"
#include "support/program_fixture.hpp"
#include "uikit/picture.hpp"

namespace gmecm::pages {
namespace {

// The value table's bytes taken as a good pack: the bit table and the values built from it
// as the cycle builds them.
void TakeGoodPack(test::ProgramFixture& b) {
  decode::DecodeDataPack(b.program.decode,
                         std::span<const int>(b.program.forms.StatusBytes).subspan(1),
                         b.program.settings, b.program.pages.PaceClock, {});
}

// Row of the block's header line and the column where header and bit names begin, both counted
// from 1. The eight bit rows follow below the header.
struct Block {
  int top, name_column;
};
// Where status byte 4s+1..4s+4 goes: top left, bottom left, top right, bottom right.
Block BlockOf(int k) {
  // For k = 7 the place is 6 % 4 = 2, which gives row 4, column 46.
  const int place = (k - 1) % 4;
  return {place % 2 == 0 ? 4 : 14, place < 2 ? 6 : 46};
}

void ExpectBlock(const test::ProgramFixture& b, const video::TextScreen& s, int k) {
  SCOPED_TRACE("status byte " + std::to_string(k));
  const logging::FormTables& f = b.program.forms;
  const Block at = BlockOf(k);
  const std::string header =
      uikit::Picture("##_:", {static_cast<float>(k)}) +
      f.RawByteNames[static_cast<unsigned>(f.StatusBytes[static_cast<unsigned>(k)])];
  EXPECT_EQ(s.RowText(at.top).substr(static_cast<unsigned>(at.name_column - 1), header.size()),
            header)
      << test::ScreenDump(s);
  for (int r = 1; r <= 8; ++r) {
    const std::string bit = uikit::Picture("# : ", {b.program.decode.BitTable.At(r, k)});
    const std::string name =
        f.BitNames[static_cast<unsigned>(k)][static_cast<unsigned>(r - 1)].substr(0, 32);
    EXPECT_EQ(
        s.RowText(at.top + r).substr(static_cast<unsigned>(at.name_column - 5), 4 + name.size()),
        bit + name)
        << "bit row " << r;
  }
}

void ExpectEmptyBlock(const video::TextScreen& s, int k) {
  const Block at = BlockOf(k);
  for (int row = at.top; row <= at.top + 8; ++row)
    EXPECT_EQ(test::TrimEnd(s.RowText(row).substr(static_cast<unsigned>(at.name_column - 5))), "")
        << "block " << k << " row " << row << "\n"
        << test::ScreenDump(s);
}

struct EcmCase {
  float ecm_type;
  int subpages;
  int empty_block;  // the status byte left out on the last subpage, 0 for none
};

TEST(BitStatusPage, EachEcmTypeStepsThroughItsSubpagesAndLeavesItsMissingBlockEmpty) {
  // 2.6 is the '93 LT1: the setting is rounded.
  const EcmCase cases[] = {{1, 4, 16}, {2, 5, 0}, {3, 5, 20}, {2.6f, 5, 20}};
  for (const EcmCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "EcmType " << c.ecm_type);
    test::ProgramFixture b;
    b.Start(test::PageSettings(c.ecm_type), test::FormFile::kShipped);
    // Every status byte a different pattern, so that a block shows its own byte's bits.
    for (int k = 1; k <= 20; ++k) {
      const int slot = b.program.forms.StatusBytes[static_cast<unsigned>(k)];
      if (slot >= 1)
        b.program.decode.ValueTable[static_cast<unsigned>(slot)] = static_cast<float>(k * 11 % 256);
    }
    TakeGoodPack(b);
    for (int i = 0; i < c.subpages; ++i) b.Key("2", 500);
    b.Key("\x1b", 500);

    b.RunPages(2);

    ASSERT_EQ(b.input.seen.size(), static_cast<std::size_t>(c.subpages + 1));
    for (int s = 0; s <= c.subpages; ++s) {
      const video::TextScreen& screen = b.input.seen[static_cast<unsigned>(s)];
      const int shown = s % c.subpages;  // the last key shows the first subpage again
      const std::string subpage =
          uikit::Picture("Subpage #_/#_, press 2 to switch",
                         {static_cast<float>(shown + 1), static_cast<float>(c.subpages)});
      EXPECT_EQ(screen.RowText(25).substr(49, subpage.size()), subpage);
      for (int k = 4 * shown + 1; k <= 4 * shown + 4; ++k) {
        if (k == c.empty_block) {
          ExpectEmptyBlock(screen, k);
        } else {
          ExpectBlock(b, screen, k);
        }
      }
    }
    EXPECT_EQ(b.program.page_counters.BitSubpage, 0);
  }
}

TEST(BitStatusPage, AStatusByteOfFiveSetsBitsZeroAndTwo) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(2), test::FormFile::kShipped);
  const int slot = b.program.forms.StatusBytes[1];
  b.program.decode.ValueTable[static_cast<unsigned>(slot)] = 0x05;
  TakeGoodPack(b);
  b.Key("\x1b", 500);
  b.RunPages(2);

  ASSERT_EQ(b.input.seen.size(), 1u);
  const video::TextScreen& s = b.input.seen[0];
  const char* const bits[] = {"1 : ", "0 : ", "1 : ", "0 : ", "0 : ", "0 : ", "0 : ", "0 : "};
  for (int r = 1; r <= 8; ++r)
    EXPECT_EQ(s.RowText(4 + r).substr(1, 4), bits[r - 1]) << "bit " << r - 1 << "\n"
                                                          << test::ScreenDump(s);
  const uikit::ColourRoles& t = b.kit.ColourTable;
  EXPECT_EQ(s.At(4, 6).attr, video::MakeAttribute(15, t[uikit::role::G])) << "header";
  EXPECT_EQ(s.At(5, 2).attr, video::MakeAttribute(15, t[uikit::role::A])) << "bit value";
  EXPECT_EQ(s.At(5, 6).attr, video::MakeAttribute(t[uikit::role::J], t[uikit::role::A]))
      << "bit name";
}

// Before the first good pack the bit table is no pack's: the blocks name their bits and
// show no 0 or 1.
TEST(BitStatusPage, BeforeTheFirstGoodPackNoBitIsShown) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(2), test::FormFile::kShipped);  // UpdateTime 30: no offline pack
  b.Key("\x1b", 500);
  b.RunPages(2);
  ASSERT_EQ(b.input.seen.size(), 1u);
  const video::TextScreen& s = b.input.seen[0];
  for (const Block at : {BlockOf(1), BlockOf(2), BlockOf(3), BlockOf(4)})
    for (int r = 1; r <= 8; ++r)
      EXPECT_EQ(s.RowText(at.top + r).substr(static_cast<unsigned>(at.name_column - 5), 4), "  : ")
          << "row " << at.top + r << "\n"
          << test::ScreenDump(s);
}

}  // namespace
}  // namespace gmecm::pages
