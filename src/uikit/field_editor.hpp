#pragma once
// EditField: one line of text edited in place, with insert and overwrite modes, kinds
// that restrict the characters, automatic date and postcode separators, and end codes
// for the function and movement keys. InputBox wraps it in a centred window.

#include <optional>
#include <string>
#include <string_view>

#include "uikit/kit.hpp"

namespace gmecm::uikit {

// What a field accepts; the values are the kit's kind numbers.
enum class FieldKind : int {
  kText = 0,      // anything; Tab opens the character picker
  kNumber = 1,    // digits, a leading sign, one ".", one "!"
  kDate = 2,      // dd-mm-yyyy, the "-" put in by the editor
  kPostcode = 3,  // four digits, a blank, two letters
  kDigits = 4,    // digits and "!"
  kCsvText = 5,   // anything; "," kept as "." and '"' as "'"; Tab picker
  kPlain = 6,     // anything
  kLine = 7,      // anything; Tab picker; Up/PgUp/Down/PgDn end the edit
};

// The text EditField returns when a key ends the edit: two letters and a zero byte
// ("F1".."F6", "UR" Up, "UP" Page Up, "DR" Down, "DP" Page Down).
std::string EndCode(std::string_view name);

// Edits `text` at the cursor, in the current colours. `text` comes in trimmed of blanks
// (and cut to maximum - 1 characters when longer than the maximum) and goes out as the
// working text at the end. Dates and postcodes force `maximum_length` to 11 (9 when 9 is
// given) and 8. `function_keys` n = 1-6 lets F1..Fn end the edit (Esc then gives "F1");
// 10 or more means n = value / 10 and also lets a click on rows 5-23 end it (an empty
// result, the cursor left on the clicked cell); it is written back as n.
// Returns the working text (Enter; Esc without function keys; Down outside a kLine field)
// or an EndCode; Up always ends with "F2" (with "UR" in a kLine field).
std::string EditField(Kit& kit, std::string& text, int& maximum_length, FieldKind kind,
                      int& function_keys);

// A plain answer typed at the cursor into a field that reaches to the row's end; Esc gives
// none. Either way the line is ended (the cursor at the start of the next row). The answer
// comes without the blanks around it.
std::optional<std::string> ReadAnswer(Kit& kit);

// The prompt (lines separated by carriage returns; a trailing carriage return leaves an
// empty line) over the field, in a double-framed window centred like OpenTextWindow's for
// the prompt lines plus two and the wider of the prompt and the maximum length.
std::string InputBox(Kit& kit, std::string_view prompt, int foreground, int background,
                     std::string text, int maximum_length, FieldKind kind, int function_keys);

}  // namespace gmecm::uikit
