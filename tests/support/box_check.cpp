/*
 * Scans a text screen for a double-lined frame and measures it by following its lines. The top
 * line gives the right edge and the left side gives the bottom edge; the two remaining sides are
 * then checked against those corners. The first fault found ends the check, and its text is what
 * makes the box count as not whole.
 */
#include "support/box_check.hpp"

#include "uikit/message_fit.hpp"

namespace gmecm::test {
namespace {

constexpr int kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC;
constexpr int kAcross = 0xCD, kDown = 0xBA;

// Plane 0 of a cell holds the character code; the colour is not looked at.
int Cell(const video::TextScreen& screen, int row, int column) {
  return screen.ReadCell(row, column, 0);
}

std::string At(int row, int column) {
  return " at row " + std::to_string(row) + ", column " + std::to_string(column);
}

}  // namespace

DrawnBox FindDrawnBox(const video::TextScreen& screen) {
  DrawnBox box;
  // Rows count from 1, so a top of 0 means nothing found yet; testing it in both loops stops the
  // scan at the first corner.
  for (int row = 1; row <= video::kRows && box.top == 0; ++row)
    for (int column = 1; column <= video::kColumns && box.top == 0; ++column)
      if (Cell(screen, row, column) == kTopLeft) box = {row, column, 0, 0, {}};
  if (box.top == 0) return {0, 0, 0, 0, "no top left corner"};
  box.right = box.left + 1;
  while (box.right <= video::kColumns && Cell(screen, box.top, box.right) == kAcross) ++box.right;
  // The edge test comes first, so a line running off the screen is reported without reading a cell
  // beyond it.
  if (box.right > video::kColumns || Cell(screen, box.top, box.right) != kTopRight) {
    box.fault = "the top line does not end in a corner" + At(box.top, box.right);
    return box;
  }
  box.bottom = box.top + 1;
  while (box.bottom <= video::kRows && Cell(screen, box.bottom, box.left) == kDown) ++box.bottom;
  if (box.bottom > video::kRows || Cell(screen, box.bottom, box.left) != kBottomLeft) {
    box.fault = "the left side does not end in a corner" + At(box.bottom, box.left);
    return box;
  }
  for (int row = box.top + 1; row < box.bottom; ++row)
    if (Cell(screen, row, box.right) != kDown) {
      box.fault = "the right side is broken" + At(row, box.right);
      return box;
    }
  for (int column = box.left + 1; column < box.right; ++column)
    if (Cell(screen, box.bottom, column) != kAcross) {
      box.fault = "the bottom line is broken" + At(box.bottom, column);
      return box;
    }
  // Size is judged only once the frame is closed. With left 1 and right 79 the width is 79 - 1 - 3
  // = 75, which still fits; right 80 gives 76, a fault.
  if (Cell(screen, box.bottom, box.right) != kBottomRight) {
    box.fault = "no bottom right corner" + At(box.bottom, box.right);
  } else if (box.lines() > uikit::kBoxLines) {
    box.fault = "room for " + std::to_string(box.lines()) + " lines";
  } else if (box.width() > uikit::kBoxLineWidth) {
    box.fault = "room for lines of " + std::to_string(box.width()) + " characters";
  }
  return box;
}

}  // namespace gmecm::test
