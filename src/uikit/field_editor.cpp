/*
 * Edits one line of text in place on the screen, checking each typed character against the rule of
 * the field's kind. EditField adjusts the limits and the text, runs a FieldEditor and copies the
 * edited text back to the caller. The editor loops over drawing, reading a key and passing it to
 * the click, extended-key or character handler, until one of them gives a result. That result is
 * the text itself, an end code, or an empty text after a click elsewhere. InputBox puts a window
 * and a prompt around EditField, and ReadAnswer uses it for a plain line.
 */
#include "uikit/field_editor.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "keys/key_decoder.hpp"
#include "uikit/console.hpp"
#include "uikit/diversen.hpp"
#include "uikit/hotkeys.hpp"
#include "uikit/string.hpp"
#include "uikit/text.hpp"
#include "uikit/window.hpp"

namespace gmecm::uikit {
namespace {

namespace scan = keys::scan;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char UpperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The mode indicator at row 23, columns 77-79, in H on A; the current colours are kept.
void ShowMode(Kit& kit, bool insert) {
  // The colours are saved because the indicator is drawn amid the field's own output. INS stands
  // there while insert mode is off.
  const int fg = kit.foreground, bg = kit.background;
  SetColour(kit, ColoursOf(kit.KitColours, pair::kInfoBar));
  kit.screen.MoveCursor(23, 77);
  kit.screen.PutText(insert ? "\xC4\xC4\xC4" : "INS", false);
  SetColour(kit, fg, bg);
}

// The colour-run rule of the key footer: from the clicked cell walk left while the
// attribute stays the same; a run starting with "F" and a digit 1-6 is that key's button.
int FooterKeyAt(const Kit& kit, int row, int column) {
  // Part 1 of a cell is its attribute and part 0 its character. If a run starts at column 8 with
  // F3, a click at column 12 walks back to 8 and gives 3. Neighbouring buttons must therefore
  // differ in colour from the cells between them.
  const int attr = kit.screen.ReadCell(row, column, 1);
  int c = column;
  while (c > 1 && kit.screen.ReadCell(row, c - 1, 1) == attr) --c;
  const int digit = kit.screen.ReadCell(row, c + 1, 0);
  if (kit.screen.ReadCell(row, c, 0) == 'F' && digit >= '1' && digit <= '6') return digit - '0';
  return 0;
}

// The state of one edit. The field starts at the screen's cursor and uses the colours current at
// construction, so both must be set beforehand. pos_ counts from 1, so the character under the
// cursor is text_[pos_ - 1].
class FieldEditor {
 public:
  FieldEditor(Kit& kit, std::string text, int maximum, FieldKind kind, int keys, bool clicks)
      : kit_(kit),
        text_(std::move(text)),
        max_(maximum),
        kind_(kind),
        keys_(keys),
        clicks_(clicks),
        row_(kit.screen.CurrentRow()),
        column_(kit.screen.CurrentColumn()),
        fg_(kit.foreground),
        bg_(kit.background),
        empty_start_(text_.empty()) {}

  // Runs until a key ends the edit; returns what EditField returns.
  std::string Run() {
    for (;;) {
      Draw();
      const std::string key = GetKey(kit_);
      if (key.empty()) continue;  // a hot-key utility ran
      int row = 0, column = 0;
      if (ReadMouseClick(key, row, column)) {
        // The test is whether a result is present, not whether it has text: an empty text also
        // ends the edit.
        if (auto end = Click(row, column)) return *end;
      } else if (key.size() == 2 && key[0] == '\0') {
        // The cast keeps scan codes above 127 from turning negative.
        if (auto end = Extended(static_cast<unsigned char>(key[1]))) return *end;
      } else if (key.size() == 1) {
        if (auto end = Character(key[0])) return *end;
      }
    }
  }

  const std::string& text() const { return text_; }

 private:
  int Length() const { return static_cast<int>(text_.size()); }

  void Draw() {
    // The indicator moves the cursor, so it is drawn first and the cursor is placed last.
    ShowMode(kit_, insert_);
    SetColour(kit_, fg_, bg_);
    kit_.screen.MoveCursor(row_, column_);
    std::string shown = text_.substr(0, static_cast<std::size_t>(std::max(0, max_)));
    // Padding to the full width wipes characters left from a longer text.
    shown.resize(static_cast<std::size_t>(std::max(0, max_)), ' ');
    kit_.screen.PutText(shown, false);
    kit_.screen.MoveCursor(row_, column_ + pos_ - 1);
    CursorOn(kit_);
  }

  std::optional<std::string> Click(int row, int column) {
    if (row == 24 && keys_ > 0) {
      if (const int k = FooterKeyAt(kit_, row, column); k != 0) {
        return EndCode(std::string("F") + static_cast<char>('0' + k));
      }
    } else if (row >= 5 && row <= 23 && clicks_) {
      // The cursor is left on the clicked cell, so that the caller can find out where the click
      // was.
      kit_.screen.MoveCursor(row, column);
      return std::string();
    }
    return std::nullopt;
  }

  // Handles a scan code. No value means the edit goes on, also for keys that have no use in this
  // kind of field.
  std::optional<std::string> Extended(int code) {
    switch (code) {
      case scan::kDelete:
        empty_start_ = false;
        if (Length() > 0 && Length() < max_ && pos_ <= Length()) {
          text_.erase(static_cast<std::size_t>(pos_ - 1), 1);
        }
        break;
      case scan::kInsert:
        insert_ = !insert_;
        break;
      case scan::kHome:
        pos_ = 1;
        // This relies on the order of the FieldKind values: moving one changes which kinds Home
        // empties.
        if (kind_ >= FieldKind::kDate) {
          // An emptied field starts again as an empty one, separators and all.
          text_.clear();
          empty_start_ = true;
        } else {
          empty_start_ = false;
        }
        break;
      case scan::kEnd:
        empty_start_ = false;
        if (kind_ == FieldKind::kText || kind_ == FieldKind::kNumber) {
          // On the blank after the last character.
          const auto last = text_.find_last_not_of(' ');
          const int end = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
          // "ABC" gives position 4, and a text of blanks gives 1. The position stays within the
          // field's width.
          pos_ = std::min(end + 1, max_);
        }
        break;
      case scan::kLeft:
        empty_start_ = false;
        pos_ = std::max(1, pos_ - 1);
        break;
      case scan::kRight:
        empty_start_ = false;
        if (pos_ <= Length()) {
          ++pos_;
          // Right does not enter the last cell: with a maximum of 8 it stops at 7.
          if (pos_ == max_) --pos_;
        }
        break;
      case scan::kUp:
        return EndCode(kind_ == FieldKind::kLine ? "UR" : "F2");
      case scan::kPageUp:
        if (kind_ == FieldKind::kLine) return EndCode("UP");
        break;
      case scan::kPageDown:
        if (kind_ == FieldKind::kLine) return EndCode("DP");
        break;
      case scan::kDown:
        if (kind_ == FieldKind::kLine) return EndCode("DR");
        // In other kinds Down ends the edit just as Enter does.
        return text_;
      default:
        // Only the first keys_ function keys count: with 3, F4 does nothing.
        if (code >= scan::kF1 && code <= scan::kF1 + 5 && code - scan::kF1 + 1 <= keys_) {
          return EndCode(std::string("F") + static_cast<char>('1' + code - scan::kF1));
        }
        break;
    }
    return std::nullopt;
  }

  std::optional<std::string> Character(char c) {
    switch (c) {
      case '\x1B':
        if (keys_ > 0) return EndCode("F1");
        return text_;
      case '\r':
        return text_;
      case '\t':
        if (kind_ == FieldKind::kText || kind_ == FieldKind::kCsvText ||
            kind_ == FieldKind::kLine) {
          const std::string picked = PickCharacter(kit_, fg_, bg_);
          // The character goes through the key-ahead text, so the next GetKey returns it and Type
          // treats it like a typed one.
          if (!picked.empty()) PushKey(kit_, picked);
        }
        return std::nullopt;
      case '\b':
        Backspace();
        return std::nullopt;
      default:
        Type(c);
        return std::nullopt;
    }
  }

  void Backspace() {
    empty_start_ = false;
    if (pos_ <= 1) return;
    // These lengths are reached just after a separator was put in, counting the blank at the end.
    // From "12- " with the cursor at 4, the position first drops to 3; the text then becomes "1 "
    // with the cursor at 2, as it was before the 2 was typed.
    if ((kind_ == FieldKind::kDate && (Length() == 4 || Length() == 7)) ||
        (kind_ == FieldKind::kPostcode && Length() == 6)) {
      --pos_;  // over the separator the editor put in
      if (pos_ <= 1) return;
    }
    text_ = text_.substr(0, static_cast<std::size_t>(pos_ - 2)) + " ";
    --pos_;
  }

  // The kind's rule; false refuses the character. May change it (a postcode's letters to
  // upper case, a kCsvText field's "," and '"').
  bool Accept(char& c) const {
    switch (kind_) {
      case FieldKind::kNumber:
        if (IsDigit(c)) return true;
        // A sign is taken only as the first character.
        if (c == '+' || c == '-') return pos_ == 1;
        if (c == '.') {
          return text_.find('.') == std::string::npos && text_.find('!') == std::string::npos;
        }
        if (c == '!') return text_.find('!') == std::string::npos;
        return false;
      case FieldKind::kDate: {
        if (!IsDigit(c)) return false;
        // In a field begun empty the text ends in a blank, so length 2 means one day digit is in,
        // and length 5 means one month digit is in. After a 3, typing 2 makes 32 and is refused;
        // after a month digit 1, typing 2 makes 12 and passes.
        const int limit = Length() == 2 ? 31 : Length() == 5 ? 12 : 0;
        if (limit == 0) return true;
        const char before = pos_ >= 2 ? text_[static_cast<std::size_t>(pos_ - 2)] : ' ';
        const int value = (IsDigit(before) ? (before - '0') * 10 : 0) + (c - '0');
        return value <= limit;
      }
      case FieldKind::kPostcode:
        c = UpperLetter(c);
        // Four digits come first, and the positions after them take letters.
        return pos_ <= 4 ? IsDigit(c) : IsLetter(c);
      case FieldKind::kDigits:
        return IsDigit(c) || c == '!';
      case FieldKind::kCsvText:
        if (c == ',') c = '.';
        if (c == '"') c = '\'';
        return true;
      default:
        return true;
    }
  }

  void Type(char c) {
    // A field begun empty gets one blank, and characters are inserted before it. The text is then
    // one longer than what was typed, which the length tests for dates and postcodes count on.
    if (empty_start_) {
      text_.assign(1, ' ');
      empty_start_ = false;
    }
    if (!Accept(c)) {
      ErrorSound(kit_);
      return;
    }
    const auto at = static_cast<std::size_t>(pos_ - 1);
    if (insert_ && Length() < max_) {
      text_.insert(at, 1, c);
      // After the fourth digit the text is "1234 ". A second blank makes it "1234  " and the
      // cursor goes to 6, so the first letter lands after the separator.
      if (kind_ == FieldKind::kPostcode && Length() == 5) {
        ++pos_;
        text_ += ' ';
      } else if (kind_ == FieldKind::kDate && (Length() == 3 || Length() == 6)) {
        ++pos_;
        const auto dash = static_cast<std::size_t>(pos_ - 1);
        if (dash < text_.size()) {
          // The closing blank becomes the dash and a new blank follows: "12 " turns into "12- "
          // with the cursor at 4.
          text_[dash] = '-';
        } else {
          text_ += '-';
        }
        text_ += ' ';
      }
    } else if (pos_ > Length() && pos_ <= max_) {
      // Past the end of the text the character is appended, in either mode, as long as the field
      // has room.
      text_ += c;
    } else if (!insert_ && pos_ <= Length() && pos_ < max_) {
      text_[at] = c;
    } else {
      kit_.speaker.Beep();
      return;
    }
    pos_ = std::min(pos_ + 1, max_);
  }

  Kit& kit_;
  std::string text_;
  int max_;
  FieldKind kind_;
  int keys_;
  bool clicks_;
  int row_, column_;  // the field's first cell
  int fg_, bg_;       // the field's colours
  // True while the field is still untouched and empty; Type then starts it with a blank.
  bool empty_start_;
  bool insert_ = true;
  int pos_ = 1;
};

}  // namespace

// The zero byte at the end tells a key's code from a typed text such as "F1".
std::string EndCode(std::string_view name) {
  std::string code(name);
  code.push_back('\0');
  return code;
}

// The cursor must stand on the field's first cell. The adjusted length and key count are written
// back to the caller's variables, and text receives the edited text however the edit ends.
std::string EditField(Kit& kit, std::string& text, int& maximum_length, FieldKind kind,
                      int& function_keys) {
  // A date has 8 or 10 characters and a postcode 7 with its separator; each maximum adds one for
  // the closing blank.
  if (kind == FieldKind::kDate) maximum_length = maximum_length == 9 ? 9 : 11;
  if (kind == FieldKind::kPostcode) maximum_length = 8;
  bool clicks = false;
  // A count of 10 or more is ten times the number of keys and also turns on clicks outside the
  // footer: 30 means 3 keys with clicks.
  if (function_keys >= 10) {
    function_keys /= 10;
    clicks = true;
  }
  text = Trim(text);
  if (static_cast<int>(text.size()) > maximum_length) {
    // A text that is too long is cut to one below the maximum: 12 characters in a field of 10
    // leave 9. The lower bound keeps a negative length from becoming a huge size.
    text.resize(static_cast<std::size_t>(std::max(0, maximum_length - 1)));
  }

  // The call also reports whether the cursor was on, which is needed at the end because Draw shows
  // it each time.
  const int cursor_was_on = CursorOff(kit);
  FieldEditor editor(kit, text, maximum_length, kind, std::max(0, function_keys), clicks);
  std::string result = editor.Run();
  text = editor.text();
  if (cursor_was_on == 1) {
    CursorOn(kit);
  } else {
    CursorOff(kit);
  }
  return result;
}

// Reads a line from the cursor towards the right edge. Esc or F1 gives no value, which differs
// from an empty answer.
std::optional<std::string> ReadAnswer(Kit& kit) {
  const int row = kit.screen.CurrentRow();
  int width = std::max(1, video::kColumns - kit.screen.CurrentColumn());
  int function_keys = 1;  // Esc ends the edit with F1's code
  std::string text;
  const std::string result = EditField(kit, text, width, FieldKind::kPlain, function_keys);
  kit.screen.MoveCursor(row, 1);
  kit.screen.PutText("", true);
  if (result == EndCode("F1")) return std::nullopt;
  return Trim(text);
}

// The text is the function's own copy, so the caller sees only the result: after an end code, what
// was typed is not passed on.
std::string InputBox(Kit& kit, std::string_view prompt, int foreground, int background,
                     std::string text, int maximum_length, FieldKind kind, int function_keys) {
  // The prompt's lines; an empty part after the last carriage return is not a line.
  std::vector<std::string_view> lines;
  // Notes which lines closed with a carriage return, since only those move the row on when the
  // prompt is written.
  std::vector<bool> ended;
  for (std::size_t start = 0; start < prompt.size();) {
    const auto cr = prompt.find('\r', start);
    if (cr == std::string_view::npos) {
      lines.push_back(prompt.substr(start));
      ended.push_back(false);
      break;
    }
    lines.push_back(prompt.substr(start, cr - start));
    ended.push_back(true);
    start = cr + 1;
  }
  const int s = static_cast<int>(lines.size()) + 2;
  int w = maximum_length;
  for (auto line : lines) w = std::max(w, VisibleLength(line));

  // Rounds down for negative values too, where integer division would round towards zero: -1 gives
  // -1, not 0.
  auto half_down = [](int v) { return static_cast<int>(std::floor(v / 2.0)); };
  const int top = half_down(20 - s) + 1;
  const int left = half_down(76 - w) + 1;
  // The odd and even cases make up for that rounding. Two lines (s 4) and width 30 give rows 9-16
  // and columns 24-57, which leaves 32 columns inside the frame, two more than the width.
  const int bottom = s % 2 != 0 ? 24 - top : 25 - top;
  const int right = w % 2 != 0 ? 80 - left : 81 - left;
  OpenWindow(kit, {top, left, bottom, right}, WindowStyle::kDouble, foreground, background);

  int row = 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    WindowLocate(kit, row, 2);
    WindowWrite(kit, lines[i]);
    if (ended[i]) ++row;
  }
  // "A\rB" puts A on row 2, B on row 3 and the field on row 4.
  WindowLocate(kit, row + 1, 2);

  std::string result = EditField(kit, text, maximum_length, kind, function_keys);
  CloseWindow(kit);
  return result;
}

}  // namespace gmecm::uikit
