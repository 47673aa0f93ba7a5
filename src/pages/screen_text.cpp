/*
 * Compares text with the cells already on screen and writes it only when something differs. The
 * picture variant renders first and then goes through the same comparison.
 */
#include "pages/screen_text.hpp"

#include <cstdint>
#include <span>
#include <vector>

#include "uikit/picture.hpp"
#include "video/text_screen.hpp"

namespace gmecm::pages {

bool PutChanged(uikit::Kit& kit, int row, int column, std::string_view text, bool line_end) {
  video::TextScreen& screen = kit.screen;
  // The colours are part of the comparison, so the same characters in another colour are written
  // again.
  const std::uint8_t attr = video::MakeAttribute(screen.TextForeground(), screen.TextBackground());
  // Text that would wrap is always written: the wrap moves the cursor and may scroll.
  bool same = column + static_cast<int>(text.size()) - 1 <= video::kColumns;
  // Stops at the first differing cell; the whole text is then written, not just the changed part.
  for (std::size_t i = 0; same && i < text.size(); ++i) {
    const video::Cell cell{static_cast<std::uint8_t>(text[i]), attr};
    same = screen.At(row, column + static_cast<int>(i)) == cell;
  }
  if (same) return false;
  screen.MoveCursor(row, column);
  screen.PutText(text, line_end);
  return true;
}

std::string_view WithinRow(int column, std::string_view text) {
  // Column 13 leaves 80 - 13 + 1 = 68 characters.
  const int room = video::kColumns - column + 1;
  if (room <= 0) return {};
  return text.substr(0, static_cast<std::size_t>(room));
}

std::string PutPictureChanged(uikit::Kit& kit, int row, int column, std::string_view picture,
                              std::initializer_list<float> values) {
  const std::vector<float> list(values);
  uikit::PictureResult result = uikit::RenderPicture(picture, std::span<const float>(list));
  if (!result.ok) return {};
  PutChanged(kit, row, column, result.text);
  // Returned even when the screen needed no write, so callers can place further text by its
  // length.
  return std::move(result.text);
}

}  // namespace gmecm::pages
