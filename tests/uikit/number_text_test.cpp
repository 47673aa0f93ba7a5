/*
 * Checks the conversions between numbers and text in both directions, and the two ways of turning
 * a real into an integer. The tests are tables of inputs and exact results, with the cases placed
 * at the edges where the form or the rounding changes. One test joins the two directions by
 * reading back what NumberText wrote.
 */
#include "uikit/number_text.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace gmecm::uikit {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A value that is not negative gets a blank where the minus sign would stand, and a zero before
// the point is dropped. At most seven significant digits are kept, so 1234.5678 becomes 1234.568.
TEST(NumberText, OrdinaryForm) {
  const std::vector<std::pair<float, std::string>> cases = {
      {5.0f, " 5"},
      {-3.0f, "-3"},
      {12.0f, " 12"},
      {2002.0f, " 2002"},
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {0.5f, " .5"},
      {-0.25f, "-.25"},
      {0.1f, " .1"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {1234.5678f, " 1234.568"},
      {100.0f, " 100"},
      {9999999.0f, " 9999999"},
      {1234567.5f, " 1234568"},
      {1234568.5f, " 1234569"},  // halves go away from zero, not to even
      {0.01f, " .01"},
      {-0.0123f, "-.0123"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(NumberText(value), text) << value;
}

// Large values change form at 1e7, where seven digits no longer reach the units. Small ones depend
// on their digits and size: .01 and -.0123 stay ordinary, while .001 and .00123 take an exponent.
TEST(NumberText, ExponentFormOutsideTheOrdinaryRange) {
  const std::vector<std::pair<float, std::string>> cases = {
      {1e7f, " 1E+07"},
      {-1e7f, "-1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {9.9999997e-5f, " 1E-04"},
      {0.001f, " 1E-03"},
      {0.00123f, " 1.23E-03"},
      {-2.5e-5f, "-2.5E-05"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {kInf, " INF"},
      {-kInf, "-INF"},
      {kNaN, " NAN"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(NumberText(value), text) << value;
}

// Blanks are skipped even inside a number, so "1 2e 1" is 12e1 = 120. An exponent letter without
// digits after it ends the number, which is why "12days" gives 12 although D can introduce an
// exponent.
TEST(TextNumber, ReadsTheNumberAtTheFront) {
  const std::vector<std::pair<std::string, double>> cases = {
      {" 12 3", 123},    {"12abc", 12},     {"", 0},
      {"abc", 0},        {"-3.5", -3.5},    {"+7", 7},
      {".5", 0.5},       {"-.25", -0.25},   {"  -  4 . 5", -4.5},
      {"007", 7},        {"0.000", 0},      {"1E3", 1000},
      {"1.5e-2", 0.015}, {"2D2", 200},      {"1 2e 1", 120},
      {"12E", 12},       {"12E+", 12},      {"12days", 12},
      {"3,5", 3},        {"1.2.3", 1.2},    {"--1", 0},
      {".", 0},          {"-", 0},          {"E5", 0},
      {"&H1F", 31},      {"&hc000", 49152}, {"&O17", 15},
      {"&H", 0},         {"&", 0},          {"1e-999", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(TextNumber(text), value) << text;
  EXPECT_EQ(TextNumber("1e999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(TextNumber("-1e999"), -std::numeric_limits<double>::infinity());
  // The range is judged on the whole value, not on the exponent alone: 0.1e400 is 1e399, still too
  // large for a double.
  EXPECT_EQ(TextNumber("0.1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(TextNumber("1000e-330"), 0.0);
  EXPECT_FALSE(std::signbit(TextNumber("-0")));
}

// This holds for values with few digits, not for all floats: 12345678 is written as 1.234568E+07,
// which reads back as 12345680.
TEST(TextNumber, ReadsBackWhatNumberTextWrites) {
  for (const float v : {5.0f, -3.0f, 0.5f, -0.25f, 2002.0f, 14.7f, 1e7f, 0.001f, -2.5e-5f}) {
    EXPECT_EQ(static_cast<float>(TextNumber(NumberText(v))), v) << NumberText(v);
  }
}

// Halves go to the even neighbour in RoundToInt, so 1.5 gives 2 and 2.5 also gives 2. IntPart goes
// down, not towards zero, so -0.1 gives -1. Both stop at the limits of int and turn NaN into 0.
TEST(RealToInteger, RoundToIntGoesToEvenAndIntPartDown) {
  struct Case {
    double v;
    int rounded, integer_part;
  };
  const std::vector<Case> cases = {
      {0.5, 0, 0},
      {1.5, 2, 1},
      {-0.5, 0, -1},
      {2.5, 2, 2},
      {3.5, 4, 3},
      {-1.5, -2, -2},
      {2.4, 2, 2},
      {-2.6, -3, -3},
      {-0.1, 0, -1},
      {3.0, 3, 3},
      {1e20, INT_MAX, INT_MAX},
      {-1e20, INT_MIN, INT_MIN},
      {std::nan(""), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundToInt(c.v), c.rounded) << c.v;
    EXPECT_EQ(IntPart(c.v), c.integer_part) << c.v;
  }
}

}  // namespace
}  // namespace gmecm::uikit
