/*
 * Writes text to the screen only where it differs from what is already there. PutPictureChanged
 * renders numbers through a picture and passes the text to PutChanged, which compares cells and
 * writes one run.
 */
#include "pages/redraw.hpp"

#include <span>
#include <vector>

#include "platform/text_screen.hpp"
#include "uikit/picture.hpp"

namespace gmecm::pages {

void PutChanged(uikit::Kit& kit, int row, int column, std::string_view text) {
  platform::TextScreen& screen = kit.screen;
  if (row < 1 || row > platform::kRows || column < 1 || column > platform::kColumns) return;
  if (text.size() > static_cast<std::size_t>(platform::kColumns - column + 1))
    text = text.substr(0, static_cast<std::size_t>(platform::kColumns - column + 1));
  const std::uint8_t attr =
      platform::MakeAttribute(screen.TextForeground(), screen.TextBackground());
  int first = -1, last = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const platform::Cell want{static_cast<std::uint8_t>(text[i]), attr};
    // Cells compare by character and attribute, so a change of colour alone also counts as a
    // difference.
    if (screen.At(row, column + static_cast<int>(i)) == want) continue;
    if (first < 0) first = static_cast<int>(i);
    last = static_cast<int>(i);
  }
  if (first < 0) return;
  // One run covers the first to the last difference, equal cells between included: "1200" to
  // "1301" rewrites "301" from offset 1.
  screen.MoveCursor(row, column + first);
  screen.PutText(
      text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1)),
      false);
}

std::string PutPictureChanged(uikit::Kit& kit, int row, int column, std::string_view picture,
                              std::initializer_list<float> values) {
  const std::vector<float> list(values);
  uikit::PictureResult result = uikit::RenderPicture(picture, std::span<const float>(list));
  // A picture that fails to render leaves the screen untouched and returns an empty string.
  if (!result.ok) return {};
  PutChanged(kit, row, column, result.text);
  return std::move(result.text);
}

}  // namespace gmecm::pages
