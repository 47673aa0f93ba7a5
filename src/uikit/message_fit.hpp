#pragma once
// Fitting the program's own texts (its problem reports, file errors) into a text window,
// which holds at most kBoxLines lines of at most kBoxLineWidth visible characters.

#include <cstddef>
#include <string>
#include <string_view>

namespace gmecm::uikit {

inline constexpr int kBoxLines = 20;
inline constexpr int kBoxLineWidth = 75;

// `text` (lines separated by carriage returns) made to fit a box of at most `max_lines`
// lines of kBoxLineWidth: a longer line is wrapped at its blanks, a word longer than a
// whole line (a path) is shortened in the middle to "...", and lines beyond `max_lines` are
// left out, the last one kept becoming "...". A text that fits comes back as it was; lines
// with colour codes are kept whole. `width` fits other places (a screen's free rows).
std::string FitToBox(std::string_view text, int max_lines = kBoxLines, int width = kBoxLineWidth);

// `text` with every word longer than `width` characters (a path) shortened in the middle to
// `width`, "..." standing for what is left out.
std::string ShortenLongWords(std::string_view text, std::size_t width);

// The program's own words about names the user gave (paths, form file items) made plain for
// a window: a "|", which a window takes for the start of a colour code, becomes the line
// character 179, which looks like it, and control characters other than the box's line
// ends ("\r") are shown escaped ("\x1b", util/printable).
std::string PlainText(std::string_view text);

}  // namespace gmecm::uikit
