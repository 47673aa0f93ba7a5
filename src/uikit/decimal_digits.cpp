/*
 * Expands a float into its decimal digits through snprintf, rounds that digit string and cuts it
 * into integer and fraction parts. ExactDigits comes first, rounding changes its result in place,
 * and the text functions read what is left, taking zeros for positions that are not stored.
 */
#include "uikit/decimal_digits.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace gmecm::uikit {

namespace {

char DigitAt(const DecimalDigits& d, int index) {
  return index >= 0 && index < static_cast<int>(d.digits.size())
             ? d.digits[static_cast<std::size_t>(index)]
             : '0';
}

void StripTrailingZeros(DecimalDigits& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

}  // namespace

DecimalDigits ExactDigits(float value) {
  DecimalDigits d;
  if (!std::isfinite(value) || value == 0.0f) return d;
  d.negative = value < 0.0f;
  // A float widened to double has at most 112 significant decimal digits (the worst is
  // a 24-bit mantissa times 5^149), so 120 digits in exponent form are exact and
  // glibc prints them exactly.
  char buf[160];
  // One digit before the point and 119 after it; buf[1] is the point and is skipped below.
  const int n = std::snprintf(buf, sizeof buf, "%.119e", std::fabs(static_cast<double>(value)));
  if (n <= 0 || n >= static_cast<int>(sizeof buf)) return d;
  const char* e = std::strchr(buf, 'e');
  if (e == nullptr) return d;
  d.digits.push_back(buf[0]);
  for (const char* p = buf + 2; p < e; ++p) d.digits.push_back(*p);
  int exp10 = 0;
  const char* first = e + 1;
  // std::from_chars does not accept a plus sign.
  if (*first == '+') ++first;
  std::from_chars(first, buf + n, exp10);
  // The printed form has one digit before the point, the stored form none: 12.5 prints as 1.25e+01
  // and becomes "125" with exponent 2.
  d.exponent = exp10 + 1;
  StripTrailingZeros(d);
  return d;
}

void RoundToDigits(DecimalDigits& d, int count) {
  if (count >= static_cast<int>(d.digits.size())) return;
  if (count < 0) {
    d.digits.clear();
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(count)] >= '5';
  d.digits.resize(static_cast<std::size_t>(count));
  if (up) {
    while (!d.digits.empty() && d.digits.back() == '9') d.digits.pop_back();
    // All kept digits were nines, or none were kept. 9.96875 cut to 2 digits becomes "1" with
    // exponent 2, which is 10.
    if (d.digits.empty()) {
      d.digits.push_back('1');
      ++d.exponent;
    } else {
      ++d.digits.back();
    }
  }
  StripTrailingZeros(d);
}

std::string IntegerDigits(const DecimalDigits& d) {
  std::string out;
  if (d.digits.empty()) return out;
  for (int i = 0; i < d.exponent; ++i) out.push_back(DigitAt(d, i));
  return out;
}

std::string ExponentText(int exp10) {
  std::string digits = std::to_string(exp10 < 0 ? -static_cast<long>(exp10) : exp10);
  if (digits.size() < 2) digits.insert(0, 1, '0');
  return std::string(exp10 < 0 ? "E-" : "E+") + digits;
}

std::string FractionDigits(const DecimalDigits& d, int count) {
  std::string out;
  // Carries on where IntegerDigits stops. 0.03125 is "3125" with exponent -1, so three digits
  // start at index -1 and give "031".
  for (int k = 0; k < count; ++k) out.push_back(DigitAt(d, d.exponent + k));
  return out;
}

}  // namespace gmecm::uikit
