/*
 * Checks how a changed picture is cut into blocks of whole character cells, and when sending
 * blocks gives way to sending the whole picture. ChangedBlocks is tried on small pictures with
 * known results and then on random ones, where only its rules are checked. BlockPixels must cut
 * out exactly the block's rectangle. PictureChanges keeps the last picture shown between calls, so
 * its test is one long sequence in which each step builds on the ones before.
 */
#include "pictures/picture_changes.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace gmecm::pictures {
namespace {

// A picture of 42 x 20 pixels over cells of 4 x 5: 11 columns (the last one 2 pixels
// wide) and 4 rows.
constexpr PictureSize kSize{42, 20};
constexpr CellSize kCell{4, 5};

std::vector<std::uint8_t> Blank() {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(kSize.width * kSize.height), 0);
}

// Pixels lie row after row, so (5, 6) is at 6 * 42 + 5 = 257. The 9 differs from Blank's 0, which
// makes it a change.
void Set(std::vector<std::uint8_t>& pixels, int x, int y) {
  pixels[static_cast<std::size_t>(y * kSize.width + x)] = 9;
}

TEST(ChangedBlocks, CoverEveryChangeInWholeCells) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> changed;  // pixels
    // Each block is its row and column in cells, then x, y, width and height in pixels.
    std::vector<PictureBlock> blocks;
  };
  // Pixel (5, 6) lies in column 5 / 4 = 1 and row 6 / 5 = 1, so its block starts at 4, 5. Columns
  // 0 and 4, with three unchanged cells between them, share a block; columns 0 and 5, with four
  // between, do not. In the last case the second row spans columns 0 to 5 and meets column 6 above
  // at a corner, so all become one block of 7 * 4 = 28 pixels.
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"one pixel", {{5, 6}}, {{1, 1, 4, 5, 4, 5}}},
      {"the last column's narrow cell", {{41, 19}}, {{3, 10, 40, 15, 2, 5}}},
      {"two cells of a row near each other share a block",
       {{1, 0}, {17, 4}},
       {{0, 0, 0, 0, 20, 5}}},
      {"far apart they do not", {{1, 0}, {21, 4}}, {{0, 0, 0, 0, 4, 5}, {0, 5, 20, 0, 4, 5}}},
      {"a column of numbers is one block",
       {{33, 1}, {34, 6}, {35, 12}, {33, 18}},
       {{0, 8, 32, 0, 4, 20}}},
      {"rows whose columns meet diagonally join", {{0, 0}, {4, 5}}, {{0, 0, 0, 0, 8, 10}}},
      {"a row between breaks a column",
       {{0, 0}, {0, 10}},
       {{0, 0, 0, 0, 4, 5}, {2, 0, 0, 10, 4, 5}}},
      {"a span joins two blocks of the row above",
       {{0, 0}, {24, 0}, {2, 5}, {6, 5}, {10, 5}, {14, 5}, {18, 5}, {22, 5}},
       {{0, 0, 0, 0, 28, 10}}},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> before = Blank();
    std::vector<std::uint8_t> now = Blank();
    for (const auto& [x, y] : c.changed) Set(now, x, y);
    EXPECT_EQ(ChangedBlocks(before, now, kSize, kCell), c.blocks) << c.what;
  }
}

// Random changes on pictures and cells of many sizes: every changed pixel lies in a block,
// and every block starts on a cell and ends on one or at the picture's edge.
TEST(ChangedBlocks, EveryChangeIsCoveredOnEverySize) {
  // The fixed seed repeats the same rounds on every run, so a round named in a failure can be
  // looked at again.
  std::mt19937 random(20261224);
  for (int round = 0; round < 300; ++round) {
    // A picture may be smaller than one cell, down to a single pixel, so blocks cut short at both
    // edges occur as well.
    const PictureSize size{1 + static_cast<int>(random() % 200),
                           1 + static_cast<int>(random() % 120)};
    const CellSize cell{1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 20)};
    const std::size_t area = static_cast<std::size_t>(size.width * size.height);
    std::vector<std::uint8_t> before(area), now;
    for (std::uint8_t& p : before) p = static_cast<std::uint8_t>(random() % 3);
    now = before;
    const int changes = static_cast<int>(random() % 40);
    for (int c = 0; c < changes; ++c) {
      const std::size_t at = random() % area;
      // Adds 1 to 14 modulo 16, so the pixel differs from what it held a moment ago. A second hit
      // on the same pixel can bring back the first value, which is why the check below compares
      // the pictures and does not count changes.
      now[at] = static_cast<std::uint8_t>((now[at] + 1 + random() % 14) % 16);
    }
    const std::vector<PictureBlock> blocks = ChangedBlocks(before, now, size, cell);
    std::vector<bool> covered(area);
    for (const PictureBlock& b : blocks) {
      EXPECT_EQ(b.x, b.column * cell.width);
      EXPECT_EQ(b.y, b.row * cell.height);
      EXPECT_GT(b.width, 0);
      EXPECT_GT(b.height, 0);
      EXPECT_TRUE(b.x + b.width == size.width || b.width % cell.width == 0);
      EXPECT_TRUE(b.y + b.height == size.height || b.height % cell.height == 0);
      // These two must stop the test: the loop below would otherwise write outside covered.
      ASSERT_LE(b.x + b.width, size.width);
      ASSERT_LE(b.y + b.height, size.height);
      for (int y = b.y; y < b.y + b.height; ++y)
        for (int x = b.x; x < b.x + b.width; ++x)
          covered[static_cast<std::size_t>(y * size.width + x)] = true;
    }
    for (std::size_t i = 0; i < area; ++i) {
      if (before[i] != now[i]) {
        ASSERT_TRUE(covered[i]) << "round " << round << " pixel " << i;
      }
    }
    // Blocks may cover unchanged pixels, so an empty result can be demanded only where nothing was
    // touched.
    if (changes == 0) {
      EXPECT_TRUE(blocks.empty());
    }
  }
}

TEST(ChangedBlocks, BlockPixelsAreTheRectangleOfThePicture) {
  std::vector<std::uint8_t> pixels = Blank();
  // With a width of 42, values repeating every 251 pixels differ from one row to the next, so a
  // cut from a wrong row or column is noticed.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 251);
  const PictureBlock block{3, 10, 40, 15, 2, 5};
  // The cut is packed without the picture's row length: its first byte is pixel 15 * 42 + 40 = 670
  // of the picture, value 670 % 251 = 168.
  const std::vector<std::uint8_t> cut = BlockPixels(pixels, kSize, block);
  ASSERT_EQ(cut.size(), 10U);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(cut[static_cast<std::size_t>(y * 2 + x)],
                pixels[static_cast<std::size_t>((15 + y) * kSize.width + 40 + x)]);
}

TEST(PictureChanges, SendsBlocksOnlyWhereTheyPay) {
  PictureChanges changes(kCell);
  std::vector<std::uint8_t> picture = Blank();
  EXPECT_TRUE(changes.Next(picture, kSize, false).whole) << "the first picture";
  // The call before made this picture the one to compare with, so there is neither a whole picture
  // nor a block to send.
  PictureChanges::Update same = changes.Next(picture, kSize, false);
  EXPECT_FALSE(same.whole);
  EXPECT_TRUE(same.blocks.empty());
  EXPECT_TRUE(changes.Next(picture, kSize, true).whole) << "the terminal was cleared";

  Set(picture, 5, 6);
  PictureChanges::Update one = changes.Next(picture, kSize, false);
  EXPECT_FALSE(one.whole);
  EXPECT_EQ(one.blocks.size(), 1U);
  // Shown() has to move on with blocks too, or the next comparison would find the same change
  // again.
  EXPECT_EQ(std::vector<std::uint8_t>(changes.Shown().begin(), changes.Shown().end()), picture);

  // Half the picture or more: the whole of it.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < kSize.width; ++x) Set(picture, x, y);
  // Rows 0 to 9 are 420 of the 840 pixels, just half, and that is already enough.
  EXPECT_TRUE(changes.Next(picture, kSize, false).whole);
  EXPECT_EQ(changes.BlocksSinceWhole(), 0);

  // Another size: the whole picture.
  EXPECT_TRUE(changes.Next(std::vector<std::uint8_t>(20 * 10, 0), {20, 10}, false).whole);

  // The whole picture again after kMaxBlocks blocks.
  changes.Next(picture = Blank(), kSize, true);
  for (int i = 0; i < PictureChanges::kMaxBlocks; ++i) {
    // Each step is one real change within the first two cells, hence one block. A pixel's turn
    // comes again after 8 steps, when 1 + i % 15 has another value than last time.
    picture[static_cast<std::size_t>(i % 8)] = static_cast<std::uint8_t>(1 + i % 15);
    ASSERT_FALSE(changes.Next(picture, kSize, false).whole) << i;
  }
  EXPECT_EQ(changes.BlocksSinceWhole(), PictureChanges::kMaxBlocks);
  // The loop may have left 15 in the first pixel, so the second is set too; at least one of them
  // is then a change.
  picture[0] = 15;
  picture[1] = 14;
  EXPECT_TRUE(changes.Next(picture, kSize, false).whole);

  // Without a known cell size every change is the whole picture.
  PictureChanges unknown({});
  // Only sets the picture to compare with; being the first, it would be whole in either case.
  unknown.Next(Blank(), kSize, false);
  picture = Blank();
  Set(picture, 1, 1);
  EXPECT_TRUE(unknown.Next(picture, kSize, false).whole);

  // The picture differs from the last one shown in just a few pixels, so without Forget it would
  // go out as a block.
  changes.Forget();
  EXPECT_TRUE(changes.Next(picture, kSize, false).whole) << "after the picture was taken away";
}

}  // namespace
}  // namespace gmecm::pictures
