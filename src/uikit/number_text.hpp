#pragma once
// The plain conversions between numbers and text, and the two ways a real becomes an
// integer.

#include <string>
#include <string_view>

namespace gmecm::uikit {

// A single as text: one leading blank when not negative, "-" when negative; at most 7
// significant digits (rounded half away from zero), no trailing zeros, no point for
// integers and no "0" before the point (0.5 gives " .5", -0.25 gives "-.25").
// Magnitudes from 0.01 up to below 10 000 000 (after the rounding) print in this ordinary
// form; others print as a mantissa without trailing zeros, "E", the exponent's sign and at
// least two exponent digits: " 1E+07", " 1.234568E+07", " 1E-03", "-2.5E-05".
// Infinities and NaN give " INF", "-INF" and " NAN".
std::string NumberText(float value);

// A number read from the front of a text: blanks are skipped anywhere, then an optional
// sign, digits, an optional "." with digits and an optional exponent ("E", "e", "D" or "d",
// an optional sign, digits). The scan stops at the first character that does not fit;
// without a number the result is 0. "&H" followed by hexadecimal digits and "&O" followed
// by octal digits read unsigned whole numbers. A decimal exponent beyond the range of a
// double gives an infinity (or 0 for a tiny number).
double TextNumber(std::string_view text);

// The nearest integer, a half going to the even neighbour (2.5 gives 2, 3.5 gives 4);
// clamped to the int range, NaN gives 0.
int RoundToInt(double v);
// The program's reals are single precision: the same rule on a float, widened by name.
inline int RoundToInt(float v) {
  return RoundToInt(static_cast<double>(v));
}

// The integer part, rounding toward minus infinity (-1.5 gives -2); clamped to the int
// range, NaN gives 0.
int IntPart(double v);
inline int IntPart(float v) {
  return IntPart(static_cast<double>(v));
}

}  // namespace gmecm::uikit
