/*
 * Works out how little of a picture must be sent again: nothing, some blocks of cells, or all of
 * it. PictureChanges keeps the picture last handed out and its size; Next compares the new one
 * with it, takes rectangles from ChangedBlocks, and falls back to the whole picture when they
 * cover too much or too many have piled up. A presenter then places each block with CursorToBlock
 * and cuts its pixels with BlockPixels.
 */
#include "pictures/picture_changes.hpp"

#include <algorithm>
#include <cstring>

namespace gmecm::pictures {
namespace {

// Changes in one cell row at most this many unchanged cells apart share a block: a block
// costs its own header and palette, a few cells of pixels cost about as much.
constexpr int kJoinGap = 3;

// A block counted in cells, both ends included.
struct CellBlock {
  int first_row, last_row, first_column, last_column;
};

// Neighbours count as meeting: columns 2-4 meet 5-6, but not 6-7.
bool ColumnsMeet(const CellBlock& block, int first, int last) {
  return block.first_column <= last + 1 && first <= block.last_column + 1;
}

// With x 0 and y the height, this is also the number of pixels in a picture. Widening before the
// multiplication keeps it from overflowing int.
std::size_t Index(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

}  // namespace

std::vector<PictureBlock> ChangedBlocks(std::span<const std::uint8_t> before,
                                        std::span<const std::uint8_t> now, PictureSize size,
                                        CellSize cell) {
  const std::size_t area = Index(0, size.height, size.width);
  if (size.width <= 0 || size.height <= 0 || now.size() != area) return {};
  // Without a comparable earlier picture or a cell size, the whole picture is returned as a single
  // block.
  if (before.size() != area || cell.width <= 0 || cell.height <= 0)
    return {{0, 0, 0, 0, size.width, size.height}};
  // Rounded up, so a partial cell at the edge counts: 645 pixels in cells of 10 make 65 columns,
  // the last 5 pixels wide.
  const int columns = (size.width + cell.width - 1) / cell.width;
  const int rows = (size.height + cell.height - 1) / cell.height;

  // `open` holds blocks that reach the previous row, `next` those that reach the current one,
  // `done` those that can grow no more.
  std::vector<CellBlock> done, open, next;
  std::vector<bool> changed(static_cast<std::size_t>(columns));
  for (int row = 0; row < rows; ++row) {
    std::fill(changed.begin(), changed.end(), false);
    const int y_end = std::min(size.height, (row + 1) * cell.height);
    for (int y = row * cell.height; y < y_end; ++y) {
      const std::uint8_t* was = before.data() + Index(0, y, size.width);
      const std::uint8_t* is = now.data() + Index(0, y, size.width);
      // Most of the work is saved here when a pixel line is unchanged, as no cell in it needs a
      // look.
      if (std::memcmp(was, is, static_cast<std::size_t>(size.width)) == 0) continue;
      for (int column = 0; column < columns; ++column) {
        const std::size_t c = static_cast<std::size_t>(column);
        if (changed[c]) continue;
        const int x = column * cell.width;
        const int width = std::min(cell.width, size.width - x);
        changed[c] = std::memcmp(was + x, is + x, static_cast<std::size_t>(width)) != 0;
      }
    }
    // The row's changed cells, joined across short gaps.
    next.clear();
    int first = -1, last = -1;
    const auto take_span = [&] {
      CellBlock block{row, row, first, last};
      // Blocks of the row above (and of this row, once grown) that it meets become one.
      for (std::vector<CellBlock>* list : {&open, &next}) {
        for (auto it = list->begin(); it != list->end();) {
          if (!ColumnsMeet(*it, block.first_column, block.last_column)) {
            ++it;
            continue;
          }
          block.first_row = std::min(block.first_row, it->first_row);
          block.first_column = std::min(block.first_column, it->first_column);
          block.last_column = std::max(block.last_column, it->last_column);
          it = list->erase(it);
        }
      }
      next.push_back(block);
    };
    for (int column = 0; column < columns; ++column) {
      if (!changed[static_cast<std::size_t>(column)]) continue;
      // With `last` at 5, a change in column 9 still joins, as 6, 7 and 8 are three unchanged
      // cells; one in column 10 starts a new span.
      if (first >= 0 && column - last <= kJoinGap + 1) {
        last = column;
        continue;
      }
      if (first >= 0) take_span();
      first = last = column;
    }
    // The row's last span has no later change to close it.
    if (first >= 0) take_span();
    // Blocks of the row above that this row did not reach are finished.
    done.insert(done.end(), open.begin(), open.end());
    // The old list ends up in `next`, which is cleared before the following row uses it.
    open.swap(next);
  }
  done.insert(done.end(), open.begin(), open.end());

  std::vector<PictureBlock> blocks;
  blocks.reserve(done.size());
  for (const CellBlock& b : done) {
    PictureBlock block;
    block.row = b.first_row;
    block.column = b.first_column;
    block.x = b.first_column * cell.width;
    block.y = b.first_row * cell.height;
    // Cut at the picture's edge: columns 60 to 64 of width 10 in a picture 645 wide give 45
    // pixels, not 50.
    block.width = std::min(size.width, (b.last_column + 1) * cell.width) - block.x;
    block.height = std::min(size.height, (b.last_row + 1) * cell.height) - block.y;
    blocks.push_back(block);
  }
  // Blocks were collected in the order they ended; this puts them in order of their top left
  // cells.
  std::sort(blocks.begin(), blocks.end(), [](const PictureBlock& a, const PictureBlock& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  return blocks;
}

// The terminal counts from 1, so row 0, column 9 becomes "ESC [1;10H".
std::string CursorToBlock(const PictureBlock& block) {
  return "\x1b[" + std::to_string(block.row + 1) + ";" + std::to_string(block.column + 1) + "H";
}

// The block must lie inside the picture. Its rows are packed without gaps, giving width times
// height bytes.
std::vector<std::uint8_t> BlockPixels(std::span<const std::uint8_t> pixels, PictureSize size,
                                      const PictureBlock& block) {
  std::vector<std::uint8_t> out;
  out.reserve(Index(0, block.height, block.width));
  for (int y = block.y; y < block.y + block.height; ++y) {
    const auto start = pixels.begin() + static_cast<std::ptrdiff_t>(Index(block.x, y, size.width));
    out.insert(out.end(), start, start + block.width);
  }
  return out;
}

PictureChanges::Update PictureChanges::Next(std::vector<std::uint8_t> pixels, PictureSize size,
                                            bool again) {
  Update update;
  // A changed size makes the old pixels useless for comparison, and `again` asks for a full send
  // even when nothing changed.
  const bool same_frame = !again && size == shown_size_ && pixels.size() == shown_.size();
  if (same_frame && pixels == shown_) return update;
  if (same_frame && cell_.width > 0 && cell_.height > 0) {
    std::vector<PictureBlock> blocks = ChangedBlocks(shown_, pixels, size, cell_);
    std::size_t covered = 0;
    // A block that widened late can overlap a finished one; shared pixels then count twice, which
    // only favours the whole picture.
    for (const PictureBlock& b : blocks) covered += Index(0, b.height, b.width);
    // At 640 x 480, blocks must cover fewer than 153600 of the 307200 pixels; exactly half already
    // sends everything.
    const bool small = covered * 2 < Index(0, size.height, size.width);
    const int count = static_cast<int>(blocks.size());
    // The count runs over all updates since the last whole picture, so many small changes also end
    // in a full send.
    if (small && blocks_since_whole_ + count <= kMaxBlocks) {
      blocks_since_whole_ += count;
      update.blocks = std::move(blocks);
      shown_ = std::move(pixels);
      return update;
    }
  }
  update.whole = true;
  blocks_since_whole_ = 0;
  shown_ = std::move(pixels);
  shown_size_ = size;
  return update;
}

// The emptied size no longer matches a real picture, so the following Next sends it whole.
void PictureChanges::Forget() {
  shown_.clear();
  shown_size_ = {0, 0};
  blocks_since_whole_ = 0;
}

}  // namespace gmecm::pictures
