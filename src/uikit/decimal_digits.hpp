#pragma once
// The exact decimal expansion of a single-precision value and its rounding, half away
// from zero. Pictures and NumberText both print from it, so that what is rounded is the
// stored binary value and never a shorter decimal approximation of it.

#include <string>

namespace gmecm::uikit {

// |value| = 0.d1 d2 d3 ... x 10^exponent. Zero has no digits; digits carry no leading or
// trailing zeros.
struct DecimalDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// Exact for every finite value; not for infinities or NaN (they give no digits).
DecimalDigits ExactDigits(float value);

// Keeps the first `count` significant digits; a 5 or more in the first dropped digit
// raises the last kept one. A count below 0 leaves zero.
void RoundToDigits(DecimalDigits& d, int count);

// Rounds to `decimals` digits after the decimal point.
inline void RoundToDecimals(DecimalDigits& d, int decimals) {
  RoundToDigits(d, d.exponent + decimals);
}

// The digits before the decimal point, without leading zeros; empty when there are none.
std::string IntegerDigits(const DecimalDigits& d);

// The first `count` digits after the decimal point, zeros where the expansion has none.
std::string FractionDigits(const DecimalDigits& d, int count);

// "E", the exponent's sign and at least two digits: "E+07", "E-45".
std::string ExponentText(int exp10);

}  // namespace gmecm::uikit
