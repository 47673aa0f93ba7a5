/*
 * Sends colours, cursor changes and text to the kit's screen. The current colours and the cursor's
 * visibility are also kept in the kit, so that callers can read them and put them back later. Code
 * that changed the screen directly would leave those copies out of step.
 */
#include "uikit/console.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "uikit/number_text.hpp"
#include "uikit/picture.hpp"

namespace gmecm::uikit {

int SetColour(Kit& kit, int foreground, int background) {
  // The -1 values are replaced before the cut below, which turns a background of 17 into 1.
  if (foreground == -1) foreground = kit.foreground;
  if (background == -1) background = kit.background;
  if (background > 15) background &= 15;
  kit.foreground = foreground;
  kit.background = background;
  kit.screen.SetTextColours(foreground, background);
  return 0;
}

int SetColour(Kit& kit, ColourPair colours) {
  return SetColour(kit, colours.foreground, colours.background);
}

int SetColour(Kit& kit, RolePair pair) {
  return SetColour(kit, ColoursOf(kit.ColourTable, pair));
}

int CursorOn(Kit& kit) {
  const int before = kit.cursor_shown ? 1 : 0;
  kit.cursor_shown = true;
  kit.screen.SetCursorVisible(true);
  return before;
}

int CursorOff(Kit& kit) {
  const int before = kit.cursor_shown ? 1 : 0;
  kit.cursor_shown = false;
  kit.screen.SetCursorVisible(false);
  return before;
}

void PutNumber(Kit& kit, float value, bool line_end) {
  kit.screen.PutText(NumberText(value) + " ", line_end);
}

bool PutPicture(Kit& kit, std::string_view picture, std::initializer_list<float> values,
                bool line_end) {
  const std::vector<float> list(values);
  const PictureResult result = RenderPicture(picture, std::span<const float>(list));
  if (!result.ok) return false;
  kit.screen.PutText(result.text, line_end);
  return true;
}

// The time left is worked out again from the monotonic clock on each pass, so a wait that ends
// early does not shorten the pause.
void Pause(Kit& kit, float seconds) {
  const std::int64_t start = kit.clock.MonotonicMicros();
  const std::int64_t length = static_cast<std::int64_t>(static_cast<double>(seconds) * 1e6);
  while (!kit.keyboard.KeyWaiting()) {
    const std::int64_t left = length - (kit.clock.MonotonicMicros() - start);
    if (left <= 0) break;
    // The added 1 keeps a remainder under a millisecond from becoming a wait of 0: 400
    // microseconds wait 1 ms.
    kit.keyboard.WaitForInput(static_cast<int>(std::min<std::int64_t>(left / 1000 + 1, 1000)));
  }
}

void ErrorSound(Kit& kit) {
  peripherals::PlayNotes(kit.speaker, peripherals::kErrorSoundMusic);
}

}  // namespace gmecm::uikit
