#pragma once
// The item syntax of the form files, which the plot layouts and the data log loader share:
// items separated by commas or line ends (CR LF, LF or a lone CR); spaces and line ends
// before an item are skipped; a text item in double quotes runs to the closing quote and
// may hold commas and leading spaces; an unquoted text item runs to the next comma or line
// end; a number item ends at a space, comma or line end.

#include <optional>
#include <string>
#include <string_view>

namespace gmecm::logging {

struct Item {
  std::string text;  // without the quotes
  int line = 0;      // the line the item starts on, from 1
  bool quoted = false;
  bool unclosed = false;      // a quoted text that reached a line end or the end first
  bool tail_ignored = false;  // characters after the closing quote were passed over
};

// The value of `text` when all of it is a decimal number: optional sign, digits with at most
// one decimal point, optional exponent ("E" or "e", optional sign, digits).
std::optional<double> DecimalValue(std::string_view text);

class ItemReader {
 public:
  explicit ItemReader(std::string_view contents);

  // Skips spaces and line ends; false when nothing else is left.
  bool More();
  // The current line, from 1: after More(), the line the next item starts on.
  int line() const { return line_; }

  // The next item as text; nothing at the end.
  std::optional<Item> ReadText();
  // The next item as a number: its text (check it with DecimalValue); nothing at the end.
  std::optional<Item> ReadNumber();
  // The same, as a view of the contents, for readers of many numbers (the data log loader).
  std::optional<std::string_view> ReadNumberText();

 private:
  bool AtLineEnd() const;
  void SkipLineEnd();
  void SkipSeparator();

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace gmecm::logging
