/*
 * Splits a picture into literal runs and fields, then walks them while it uses up the values.
 * RenderPicture refuses a faulty picture before producing any text; RenderField formats one value
 * and turns to the "%" forms, and at last to ExponentForm, when the field is too narrow. Rounding
 * is done on decimal digits rather than on the binary value. Picture wraps this for fixed
 * templates and gives an empty text on error.
 */
#include "uikit/picture.hpp"

#include <cmath>
#include <vector>

#include "uikit/decimal_digits.hpp"

namespace gmecm::uikit {

namespace {

struct Field {
  int integer_positions = 0;  // commas of the grouping included
  int decimals = 0;
  bool grouping = false;
};

// A picture is a sequence of literal runs and fields.
struct Item {
  bool is_field = false;
  std::string literal;
  Field field;
};

struct ParsedPicture {
  std::vector<Item> items;
  bool has_field = false;
  std::string error;
};

// Example: "#,###.##" becomes one grouped field with 5 integer positions, the comma included, and
// 2 decimals.
ParsedPicture Parse(std::string_view p) {
  ParsedPicture out;
  std::string literal;
  auto flush_literal = [&] {
    if (literal.empty()) return;
    out.items.push_back(Item{false, std::move(literal), {}});
    literal.clear();
  };
  std::size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    // A point without a "#" right after it is literal, so "#." is a field followed by a full stop.
    const bool starts_field = c == '#' || (c == '.' && i + 1 < p.size() && p[i + 1] == '#');
    if (c == '_') {
      // A "_" at the very end has nothing to escape and prints itself.
      literal.push_back(i + 1 < p.size() ? p[i + 1] : '_');
      // May step one past the end after a final "_", which the loop condition allows for.
      i += 2;
      continue;
    }
    if (!starts_field) {
      literal.push_back(c);
      ++i;
      continue;
    }
    Field f;
    if (c == '#') {
      while (i < p.size() && (p[i] == '#' || p[i] == ',')) {
        if (p[i] == ',') f.grouping = true;
        ++f.integer_positions;
        ++i;
      }
    }
    // Only one point is taken per field; in "#.#.#" the second one starts a new field without
    // integer positions.
    if (i + 1 < p.size() && p[i] == '.' && p[i + 1] == '#') {
      ++i;
      while (i < p.size() && p[i] == '#') {
        ++f.decimals;
        ++i;
      }
    }
    if (f.integer_positions + f.decimals > kMaxFieldPositions && out.error.empty()) {
      out.error = "a picture field has more than " + std::to_string(kMaxFieldPositions) +
                  " digit positions";
    }
    flush_literal();
    out.items.push_back(Item{true, {}, f});
    out.has_field = true;
  }
  flush_literal();
  return out;
}

std::string Grouped(const std::string& digits) {
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t k = 0; k < n; ++k) {
    // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gives
    // 1,234,567.
    if (k > 0 && (n - k) % 3 == 0) out.push_back(',');
    out.push_back(digits[k]);
  }
  return out;
}

std::string ExponentForm(float value, int decimals) {
  DecimalDigits d = ExactDigits(value);
  RoundToDigits(d, 1 + decimals);
  std::string out = d.negative ? "-" : "";
  out.push_back(d.digits.empty() ? '0' : d.digits[0]);
  if (decimals > 0) {
    out.push_back('.');
    for (int k = 1; k <= decimals; ++k) {
      // The digit string can be shorter than the decimals asked for, so the missing places are
      // filled with zeros.
      out.push_back(k < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(k)]
                                                          : '0');
    }
  }
  const int exp10 = d.digits.empty() ? 0 : d.exponent - 1;
  return out + ExponentText(exp10);
}

std::string RenderField(const Field& f, float value) {
  if (std::isnan(value)) return "%NAN";
  if (std::isinf(value)) return value < 0 ? "%-INF" : "%INF";

  // The sign comes from the value before rounding: -0.001 in "##.##" shows as "-0.00".
  const bool negative = value < 0.0f;
  DecimalDigits d = ExactDigits(value);
  RoundToDecimals(d, f.decimals);
  std::string integer = IntegerDigits(d);
  // Grouping comes before the width is measured, because the commas use up positions too.
  if (f.grouping) integer = Grouped(integer);
  std::string number = negative ? "-" : "";
  if (integer.empty()) {
    // A zero integer part shows as "0" when there is room; without decimals the digit
    // is the whole number and always shows.
    if (f.decimals == 0 || static_cast<int>(number.size()) < f.integer_positions) integer = "0";
  }
  number += integer;
  // Measured before the decimals are added, since they always fit; only the sign and the integer
  // part can overflow.
  const int needed = static_cast<int>(number.size());
  if (f.decimals > 0) number += "." + FractionDigits(d, f.decimals);

  if (needed <= f.integer_positions) {
    return std::string(static_cast<std::size_t>(f.integer_positions - needed), ' ') + number;
  }
  // In "##", 123456 misses four positions and gives "%123456"; 1234567 misses five and gives
  // "%1E+06".
  if (needed - f.integer_positions <= 4) return "%" + number;
  return "%" + ExponentForm(value, f.decimals);
}

}  // namespace

PictureResult RenderPicture(std::string_view picture, std::span<const float> values) {
  const ParsedPicture parsed = Parse(picture);
  if (!parsed.error.empty()) return {{}, false, parsed.error};
  // The search for a field below goes round the items and would never end without one.
  if (!values.empty() && !parsed.has_field) {
    return {{}, false, "the picture has no field for a value"};
  }

  const std::vector<Item>& items = parsed.items;
  std::string out;
  std::size_t i = 0;
  for (const float value : values) {
    // With "#;" and the values 1 and 2, the second value first writes the ";", wraps to the start
    // and fills the field again; the closing loop adds the last ";", giving "1;2;".
    for (;; ++i) {
      if (i == items.size()) i = 0;
      if (items[i].is_field) break;
      out += items[i].literal;
    }
    out += RenderField(items[i].field, value);
    ++i;
  }
  for (; i < items.size() && !items[i].is_field; ++i) out += items[i].literal;
  return {std::move(out), true, {}};
}

std::string Picture(std::string_view picture, std::initializer_list<float> values) {
  PictureResult r = RenderPicture(picture, std::span<const float>(values.begin(), values.size()));
  return r.ok ? std::move(r.text) : std::string();
}

}  // namespace gmecm::uikit
