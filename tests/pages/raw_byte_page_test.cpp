#include "pages/raw_byte_page.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "decode/data_pack.hpp"
#include "decode/state.hpp"
#include "support/program_fixture.hpp"
#include "uikit/picture.hpp"

namespace gmecm::pages {
namespace {

// A data pack whose bytes tell their places apart.
float PackByte(int u) {
  // 37 is odd, so no two of the bytes 1 to 63 get the same value: byte 1 holds 48 and byte 7 holds
  // 14. A row showing its neighbour's value would be noticed.
  return static_cast<float>((u * 37 + 11) % 256);
}

// The raw bytes on the value table taken as a good pack, converted as the cycle converts one.
void TakeGoodPack(test::ProgramFixture& b) {
  decode::DecodeDataPack(b.program.decode,
                         std::span<const int>(b.program.forms.StatusBytes).subspan(1),
                         b.program.settings, b.program.pages.PaceClock, {});
}

// Rows 3..23 show raw bytes first..first+20: "## = ### : " at column 2, the description at 13.
void ExpectRawBytes(const test::ProgramFixture& b, const video::TextScreen& screen, int first) {
  for (int u = first; u < first + kRawBytesPerSubpage; ++u) {
    const int row = u - first + 3;
    const std::string want = " " +
                             uikit::Picture("## = ### _: ", {static_cast<float>(u), PackByte(u)}) +
                             b.program.forms.ValueLabels[static_cast<unsigned>(u)];
    EXPECT_EQ(test::TrimEnd(screen.RowText(row)), want.substr(0, 80)) << "byte " << u << "\n"
                                                                      << test::ScreenDump(screen);
  }
  const std::string subpage =
      uikit::Picture("Subpage #_/3, press 1 to switch", {static_cast<float>((first - 1) / 21 + 1)});
  EXPECT_EQ(screen.RowText(25).substr(49, subpage.size()), subpage);
}

TEST(RawBytePage, OneStepsThroughTheSubpagesAndOtherPagesKeepTheSubpage) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(2), test::FormFile::kShipped);
  for (int u = 1; u <= 63; ++u) b.program.decode.ValueTable[static_cast<unsigned>(u)] = PackByte(u);
  TakeGoodPack(b);
  for (const char* key : {"1", "1", "1", "1", "2", "1", "\x1b"}) b.Key(key, 500);

  const std::vector<int> run = b.RunPages(1);

  EXPECT_EQ(run, (std::vector<int>{1, 1, 1, 1, 1, 2, 1}));
  ASSERT_EQ(b.input.seen.size(), 7u);
  // As each key was pressed: 1-21, 22-42, 43-63, 1-21 again, 22-42 when 2 leaves for the
  // bit page, the bit page, and 22-42 again on the way back.
  const int first_byte[] = {1, 22, 43, 1, 22, 0, 22};
  for (std::size_t i = 0; i < b.input.seen.size(); ++i) {
    SCOPED_TRACE("key " + std::to_string(i + 1));
    if (first_byte[i] == 0) {
      EXPECT_NE(b.input.seen[i].RowText(25).find("press 2 to switch"), std::string::npos);
      continue;
    }
    ExpectRawBytes(b, b.input.seen[i], first_byte[i]);
    EXPECT_NE(b.input.seen[i].RowText(1).find("Page 1/5"), std::string::npos);
  }
  EXPECT_EQ(b.program.page_counters.RawSubpage, 1);
  EXPECT_EQ(b.kit.MessageText, "STOP");
  EXPECT_EQ(b.program.pages.PageCommand, "");
}

TEST(RawBytePage, ValuesAreBrightWhiteAndDescriptionsInTheTextColours) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(1), test::FormFile::kShipped);
  b.program.decode.ValueTable[5] = 128;
  TakeGoodPack(b);
  b.Key("\x1b", 500);
  b.RunPages(1);

  ASSERT_EQ(b.input.seen.size(), 1u);
  const video::TextScreen& s = b.input.seen[0];
  EXPECT_EQ(s.RowText(7).substr(0, 12), "  5 = 128 : ");
  const uikit::ColourRoles& t = b.kit.ColourTable;
  EXPECT_EQ(s.At(7, 2).attr, video::MakeAttribute(15, t[uikit::role::A]));
  EXPECT_EQ(s.At(7, 12).attr, video::MakeAttribute(15, t[uikit::role::A]));
  EXPECT_EQ(s.At(7, 13).attr, video::MakeAttribute(t[uikit::role::J], t[uikit::role::A]));
}

// The bytes shown are a good pack's: none before the first (the table holds no pack), and
// after a reply that failed its checksum still the last good one's, not the failed reply's.
TEST(RawBytePage, ShowsOnlyTheBytesOfAGoodPack) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(2), test::FormFile::kShipped);  // UpdateTime 30: no offline pack
  b.LookAt(0.2);
  b.on_poll = [&] {
    if (b.Seconds() < 0.5) return;
    for (int u = 1; u <= 63; ++u)
      b.program.decode.ValueTable[static_cast<unsigned>(u)] = PackByte(u);
    if (!decode::HoldsGoodPack(b.program.decode)) TakeGoodPack(b);
    // then a failed reply's bytes over slots 1..63, as a bad checksum leaves them
    for (int u = 1; u <= 63; ++u) b.program.decode.ValueTable[static_cast<unsigned>(u)] = 7;
  };
  b.Key(" ", 1000);  // a key that is no command: a turn that draws
  b.Key("\x1b", 500);
  b.RunPages(1);

  ASSERT_EQ(b.looks.size(), 1u);
  for (int row = 3; row <= 23; ++row)
    EXPECT_EQ(b.looks[0].RowText(row).substr(0, 12),
              " " + uikit::Picture("## =     : ", {static_cast<float>(row - 2)}))
        << test::ScreenDump(b.looks[0]);
  ASSERT_EQ(b.input.seen.size(), 2u);
  ExpectRawBytes(b, b.input.seen[1], 1);
}

}  // namespace
}  // namespace gmecm::pages
