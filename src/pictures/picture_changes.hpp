#pragma once
// What part of a picture in the terminal must be sent again. A picture that stands at the
// terminal's top left in whole cells can be mended by smaller pictures placed at the cell
// where a change starts: the live plot's numbers change on every pass while its curves stay
// for seconds, and a marker move touches two thin columns. The presenters that draw in the
// terminal (sixel, kitty) send those blocks instead of the whole picture.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pictures/picture_presenter.hpp"

namespace gmecm::pictures {

// A block of whole cells of the picture: the cell of its top left (0-based, counted from
// the terminal's top left) and the pixels of the picture it covers.
struct PictureBlock {
  int row = 0;
  int column = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureBlock&, const PictureBlock&) = default;
};

// The blocks that cover every pixel where `now` differs from `before`, both pictures of
// `size` (colour numbers row by row) over cells of `cell` pixels. Changes in one cell row
// less than a few cells apart share a block, and blocks of adjacent rows whose columns meet
// are joined, so that a column of numbers is one block. None when the pictures are equal.
std::vector<PictureBlock> ChangedBlocks(std::span<const std::uint8_t> before,
                                        std::span<const std::uint8_t> now, PictureSize size,
                                        CellSize cell);

// The escape sequence that puts the cursor on the block's top left cell, where the
// terminal draws the picture sent next.
std::string CursorToBlock(const PictureBlock& block);

// The colour numbers of one block, row by row.
std::vector<std::uint8_t> BlockPixels(std::span<const std::uint8_t> pixels, PictureSize size,
                                      const PictureBlock& block);

// What the terminal shows and what the next picture needs: nothing, the whole picture, or
// blocks. The whole picture goes again when the terminal was cleared or resized, when the
// cell size is not known, when the blocks would cover half the picture or more, and after
// `kMaxBlocks` blocks since the last whole one (each is a picture the terminal keeps).
class PictureChanges {
 public:
  static constexpr int kMaxBlocks = 64;

  explicit PictureChanges(CellSize cell) : cell_(cell) {}

  struct Update {
    bool whole = false;                // send the whole picture
    std::vector<PictureBlock> blocks;  // else these (none: nothing to send)
  };
  // The picture about to be shown; it is taken as shown from here on.
  Update Next(std::vector<std::uint8_t> pixels, PictureSize size, bool again);

  // The picture that the terminal shows (after Next).
  std::span<const std::uint8_t> Shown() const { return shown_; }
  // Blocks placed over the last whole picture.
  int BlocksSinceWhole() const { return blocks_since_whole_; }
  // The picture was taken away.
  void Forget();

 private:
  CellSize cell_;
  std::vector<std::uint8_t> shown_;
  PictureSize shown_size_{0, 0};
  int blocks_since_whole_ = 0;
};

}  // namespace gmecm::pictures
