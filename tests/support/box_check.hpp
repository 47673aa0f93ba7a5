#pragma once
// Whether a text window stands whole on a screen: its double frame closed on every side,
// inside the screen, with room for the lines a text window may hold.

#include <string>

#include "video/text_screen.hpp"

namespace gmecm::test {

struct DrawnBox {
  int top = 0, left = 0, bottom = 0, right = 0;  // the frame's corners
  std::string fault;                             // what is wrong with it; empty when whole
  bool whole() const { return fault.empty(); }
  // The text lines and their width the frame holds (a blank line and a blank column
  // inside each side).
  int lines() const { return bottom - top - 3; }
  int width() const { return right - left - 3; }
};

// The first double-framed box on the screen (its top left corner found in reading order),
// checked corner by corner and side by side; a frame that is not there, runs off the
// screen or is broken anywhere is a fault, and so is one holding more than 20 lines or
// lines of more than 75 characters.
DrawnBox FindDrawnBox(const video::TextScreen& screen);

}  // namespace gmecm::test
