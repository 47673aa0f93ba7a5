#pragma once
// Console helpers every screen uses: current colours, cursor visibility, plain and
// picture number output, pauses and the error sound.

#include <initializer_list>
#include <string_view>

#include "uikit/kit.hpp"

namespace gmecm::uikit {

// -1 keeps the current colour; a background above 15 is cut to its low four bits.
int SetColour(Kit& kit, int foreground, int background);
int SetColour(Kit& kit, ColourPair colours);
// The colours of `pair` in kit.ColourTable, the scheme of the program's screens.
int SetColour(Kit& kit, RolePair pair);
inline int CurrentForeground(const Kit& kit) {
  return kit.foreground;
}
inline int CurrentBackground(const Kit& kit) {
  return kit.background;
}

// Show or hide the cursor where it is; each returns the visibility before (1 or 0).
int CursorOn(Kit& kit);
int CursorOff(Kit& kit);

// Writes NumberText(value) and one blank.
void PutNumber(Kit& kit, float value, bool line_end);
// Renders the values through the picture and writes the text. A faulty picture stops
// the statement: nothing is written and false is returned.
bool PutPicture(Kit& kit, std::string_view picture, std::initializer_list<float> values,
                bool line_end);

// Waits up to `seconds` or until a key is pressed; the key stays waiting.
void Pause(Kit& kit, float seconds);

// Two short notes, A then F, for refused input and fault messages.
void ErrorSound(Kit& kit);

}  // namespace gmecm::uikit
