/*
 * Cuts a text into items separated by commas or line ends, and checks decimal numbers by hand
 * before converting them. The reader keeps one position and one line counter over a text it does
 * not own, so that text must outlive it. Each read first passes blanks and line ends, takes the
 * item's characters, then passes at most one comma, which leaves the position ready for the next
 * read.
 */
#include "logging/items.hpp"

#include <charconv>

namespace gmecm::logging {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::optional<double> DecimalValue(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  // from_chars takes no leading plus sign, so the sign is read here and applied at the end:
  // "-.5E+2" is converted as ".5E+2" and returned as -50.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + i, value);
  if (error != std::errc() || end != text.data() + i) return std::nullopt;
  return negative ? -value : value;
}

ItemReader::ItemReader(std::string_view contents) : text_(contents) {
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // a byte order mark some editors add
}

bool ItemReader::AtLineEnd() const {
  return pos_ < text_.size() && (text_[pos_] == '\r' || text_[pos_] == '\n');
}

// Call it only where AtLineEnd() holds. CR LF moves two characters but counts as one line.
void ItemReader::SkipLineEnd() {
  if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
  ++pos_;
  ++line_;
}

// One comma at most is taken, so in "a,,b" the second comma gives an empty item.
void ItemReader::SkipSeparator() {
  while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
}

bool ItemReader::More() {
  while (pos_ < text_.size()) {
    if (IsBlank(text_[pos_])) {
      ++pos_;
    } else if (AtLineEnd()) {
      SkipLineEnd();
    } else {
      return true;
    }
  }
  return false;
}

std::optional<Item> ItemReader::ReadText() {
  if (!More()) return std::nullopt;
  Item item;
  item.line = line_;
  if (text_[pos_] == '"') {
    item.quoted = true;
    const std::size_t start = ++pos_;
    while (pos_ < text_.size() && text_[pos_] != '"' && !AtLineEnd()) ++pos_;
    item.text = std::string(text_.substr(start, pos_ - start));
    if (pos_ < text_.size() && text_[pos_] == '"') {
      ++pos_;
      while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
      if (pos_ < text_.size() && text_[pos_] != ',' && !AtLineEnd()) {
        item.tail_ignored = true;
        while (pos_ < text_.size() && text_[pos_] != ',' && !AtLineEnd()) ++pos_;
      }
    } else {
      // The position stays on the line end, so a missing quote costs the rest of its line but not
      // the lines after it.
      item.unclosed = true;
    }
  } else {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && !AtLineEnd()) ++pos_;
    item.text = std::string(text_.substr(start, pos_ - start));
  }
  SkipSeparator();
  return item;
}

std::optional<Item> ItemReader::ReadNumber() {
  if (!More()) return std::nullopt;
  Item item;
  item.line = line_;
  // More() has just found a character and a second call moves nothing, so the optional holds a
  // value here.
  item.text = std::string(*ReadNumberText());
  return item;
}

// A blank ends a number, so "12 34" gives two items. The view is valid only as long as the
// contents are.
std::optional<std::string_view> ItemReader::ReadNumberText() {
  if (!More()) return std::nullopt;
  const std::size_t start = pos_;
  while (pos_ < text_.size() && !IsBlank(text_[pos_]) && text_[pos_] != ',' && !AtLineEnd()) {
    ++pos_;
  }
  const std::string_view text = text_.substr(start, pos_ - start);
  SkipSeparator();
  return text;
}

}  // namespace gmecm::logging
