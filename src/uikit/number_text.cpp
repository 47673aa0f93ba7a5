/*
 * Converts singles to text, text to doubles, and reals to clamped integers. NumberText rounds the
 * exact decimal digits first and then places the point by their exponent. TextNumber works the
 * other way: it gathers the digits into a numeral without blanks that from_chars can read.
 * RoundToInt and IntPart differ only in how they round before the shared clamping.
 */
#include "uikit/number_text.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

#include "uikit/decimal_digits.hpp"

namespace gmecm::uikit {

namespace {

constexpr int kSignificantDigits = 7;

// Casting a NaN or an out-of-range double to int is undefined, so those cases are answered before
// the cast.
int Clamped(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Reads the digits of a "&H" or "&O" number from position i on.
double BasedNumber(std::string_view t, std::size_t i, int base) {
  double v = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (IsBlank(c)) continue;
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    // A character that is no digit and a digit too large for the base both end the number: "&O18"
    // reads as 1.
    if (digit < 0 || digit >= base) break;
    v = v * base + digit;
  }
  return v;
}

}  // namespace

std::string NumberText(float value) {
  if (std::isnan(value)) return " NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : " INF";

  DecimalDigits d = ExactDigits(value);
  // Rounding must precede the choice of form: the single nearest 0.01 lies just below it, and only
  // after rounding does it qualify for " .01".
  RoundToDigits(d, kSignificantDigits);
  std::string out = d.negative ? "-" : " ";
  if (d.digits.empty()) return out + "0";

  const int n = static_cast<int>(d.digits.size());
  // |value| lies in [10^(exponent-1), 10^exponent).
  if (d.exponent >= -1 && d.exponent <= kSignificantDigits) {
    // Digits "5" with exponent -1 give ".05", "15" with exponent 4 gives "1500", and "125" with
    // exponent 2 gives "12.5".
    if (d.exponent <= 0) {
      out += "." + std::string(static_cast<std::size_t>(-d.exponent), '0') + d.digits;
    } else if (d.exponent >= n) {
      out += d.digits + std::string(static_cast<std::size_t>(d.exponent - n), '0');
    } else {
      const auto split = static_cast<std::size_t>(d.exponent);
      out += d.digits.substr(0, split) + "." + d.digits.substr(split);
    }
    return out;
  }
  out.push_back(d.digits[0]);
  if (n > 1) out += "." + d.digits.substr(1);
  const int exp10 = d.exponent - 1;
  return out + ExponentText(exp10);
}

double TextNumber(std::string_view t) {
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < t.size() && IsBlank(t[i])) ++i;
  };
  // Past the end this yields a NUL, which fits no rule, so the scan needs no further bounds
  // checks.
  auto at = [&](std::size_t k) { return k < t.size() ? t[k] : '\0'; };
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };

  skip_blanks();
  if (at(i) == '&') {
    const char kind = at(i + 1);
    if (kind == 'H' || kind == 'h') return BasedNumber(t, i + 2, 16);
    if (kind == 'O' || kind == 'o') return BasedNumber(t, i + 2, 8);
    return 0;
  }

  bool negative = false;
  if (at(i) == '+' || at(i) == '-') {
    negative = at(i) == '-';
    ++i;
  }
  std::string integer, fraction;
  for (skip_blanks(); is_digit(at(i)); skip_blanks()) {
    // Leading zeros are dropped, so an empty integer means zero and its size gives the magnitude
    // used further down.
    if (!(integer.empty() && at(i) == '0')) integer.push_back(at(i));
    ++i;
  }
  std::size_t leading_fraction_zeros = 0;
  if (at(i) == '.') {
    ++i;
    for (skip_blanks(); is_digit(at(i)); skip_blanks()) {
      if (fraction.empty() && at(i) == '0') ++leading_fraction_zeros;
      fraction.push_back(at(i));
      ++i;
    }
  }
  long exponent = 0;
  const char marker = at(i);
  if (marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd') {
    ++i;
    skip_blanks();
    bool exponent_negative = false;
    if (at(i) == '+' || at(i) == '-') {
      exponent_negative = at(i) == '-';
      ++i;
    }
    for (skip_blanks(); is_digit(at(i)); skip_blanks()) {
      // The cap keeps a long run of digits from overflowing; the value is far outside a double's
      // range by then.
      if (exponent < 100000) exponent = exponent * 10 + (at(i) - '0');
      ++i;
    }
    if (exponent_negative) exponent = -exponent;
  }

  // No digit other than zero was found, which covers an empty text as well as "-0.00".
  if (fraction.size() == leading_fraction_zeros && integer.empty()) return 0;
  const std::string text =
      (integer.empty() ? "0" : integer) + "." + fraction + "e" + std::to_string(exponent);
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars leaves v untouched in this case. "1E400" has magnitude 401 and becomes infinity;
  // ".001E-400" has -402 and becomes 0.
  if (r.ec == std::errc::result_out_of_range) {
    // The decimal magnitude says which way it left the range.
    const long magnitude = integer.empty() ? exponent - static_cast<long>(leading_fraction_zeros)
                                           : exponent + static_cast<long>(integer.size());
    v = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative && v != 0 ? -v : v;
}

int RoundToInt(double v) {
  // Halves go to the even neighbour under the default floating-point rounding mode, which
  // nearbyint follows.
  return Clamped(std::nearbyint(v));
}

int IntPart(double v) {
  return Clamped(std::floor(v));
}

}  // namespace gmecm::uikit
