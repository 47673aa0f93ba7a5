/*
 * Checks how numbers are set into pictures, texts in which runs of # are fields and the rest is
 * printed as it stands. Most tests hand a table of cases to ExpectAll, which renders each one
 * through RenderPicture and compares the whole text, blanks included. The tables go from rounding,
 * signs and grouping through overflow to literals and repetition, and end with faulty pictures and
 * the program's own ones. An underscore makes the next character a literal, and a leading % in a
 * result marks a number too wide for its field.
 */
#include "uikit/picture.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace gmecm::uikit {
namespace {

struct Case {
  std::string picture;
  std::vector<float> values;
  std::string expected;
};

// EXPECT is used because an ASSERT cannot stand in a function that returns a value. After a
// failure the text is still returned, and the remaining cases run.
std::string Render(const Case& c) {
  const PictureResult r = RenderPicture(c.picture, c.values);
  EXPECT_TRUE(r.ok) << c.picture << ": " << r.error;
  return r.text;
}

void ExpectAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Render(c), c.expected) << "picture \"" << c.picture << "\"";
  }
}

// The digits come from the value the float really holds, not from its shortest decimal form.
// 1234.5678f is stored as about 1234.56775, so four decimals give 1234.5677. True halves such as
// 98.25 go away from zero, to 98.3.
TEST(Picture, FieldsRoundTheExactBinaryValueHalfAwayFromZero) {
  ExpectAll({
      {"######.####", {1234.5678f}, "  1234.5677"},
      {"##.##########", {0.1f}, " 0.1000000015"},
      {"###.#", {98.25f}, " 98.3"},
      {"#", {2.5f}, "3"},
      {"#", {0.5f}, "1"},
      {"##", {-2.5f}, "-3"},
      {"#.#", {0.25f}, "0.3"},
      {"#.##", {1.005f}, "1.00"},  // stored as 1.00499999...
      {"#.#", {0.05f}, "0.1"},     // stored as 0.0500000007...
      {"###.#", {99.96f}, "100.0"},
      {"#.###", {4.5f}, "4.500"},
      {"########", {12345678.0f}, "12345678"},
      {"##." + std::string(22, '#'), {0.1f}, " 0.1000000014901161193848"},
  });
}

// A minus sign takes up a position of the field. In "##.##" both the sign and the zero fit, giving
// -0.50, but in "#.##" the zero gives way and the result is -.50. A negative zero is printed
// without a sign.
TEST(Picture, ZeroSignAndFreePositions) {
  ExpectAll({
      {"#", {0.0f}, "0"},
      {"#", {-0.0f}, "0"},
      {"###", {0.0f}, "  0"},
      {"#", {0.4f}, "0"},
      {".##", {0.0f}, ".00"},
      {".##", {0.5f}, ".50"},
      {"##.##", {0.5f}, " 0.50"},
      {"##.##", {-0.5f}, "-0.50"},
      {"#.##", {-0.5f}, "-.50"},
      {"##", {-1.0f}, "-1"},
      {"##_:##_:##.#", {0.0f, 0.0f, 0.0f}, " 0: 0: 0.0"},
  });
}

// A comma before the point asks for grouping and counts as a position itself, so "#######," is 8
// wide. 54,321 fills 6 of these, while 1,234,567 needs 9 and overflows.
TEST(Picture, ThousandsGrouping) {
  ExpectAll({
      {"#######,", {54321.0f}, "  54,321"},
      {"#######,", {-54321.0f}, " -54,321"},
      {"#######,", {999.0f}, "     999"},
      {"#######,", {0.0f}, "       0"},
      {"##,###", {1234.0f}, " 1,234"},
      {"#######, bytes", {123456.0f}, " 123,456 bytes"},
      {"#######, bytes", {1234567.0f}, "%1,234,567 bytes"},
      {"#,###.##", {1234567.0f}, "%1,234,567.00"},
  });
}

// The number missing is the width needed less the width of the field. 12345 in "#" needs 5
// positions and has 1, so 4 are missing and the ordinary form is kept. The width is taken after
// rounding: 9.999 in "#.##" becomes 10.00, which no longer fits.
TEST(Picture, OverflowKeepsOrdinaryFormUpToFourMissingPositions) {
  ExpectAll({
      {"#", {-1.0f}, "%-1"},
      {"#.##", {9.999f}, "%10.00"},
      {"##.##", {123.456f}, "%123.46"},
      {"###", {1234.0f}, "%1234"},
      {"#", {12345.0f}, "%12345"},
      {".##", {-0.5f}, "%-.50"},
      {"##_:", {123.0f}, "%123:"},
  });
}

// One digit more than in the test above changes the form: 123456 in "#" lacks 5 positions. The
// exponent form keeps the field's number of decimals, so "##.##" gives 1.23E+07 and "#" gives
// 1E+05.
TEST(Picture, OverflowByMoreThanFourPositionsUsesExponentForm) {
  ExpectAll({
      {"#", {123456.0f}, "%1E+05"},
      {"#", {-123456.0f}, "%-1E+05"},
      {"##.##", {12345678.0f}, "%1.23E+07"},
      {"#.#", {999999.0f}, "%1.0E+06"},
      {"######.####", {12345678901.0f}, "%1.2346E+10"},
      {"#", {3.4e38f}, "%3E+38"},
  });
}

// These get the overflow mark even where the word would be short enough for a wider field, and no
// blanks are added.
TEST(Picture, NonFiniteValuesOverflow) {
  ExpectAll({
      {"##", {std::numeric_limits<float>::quiet_NaN()}, "%NAN"},
      {"##", {std::numeric_limits<float>::infinity()}, "%INF"},
      {"##", {-std::numeric_limits<float>::infinity()}, "%-INF"},
  });
}

TEST(Picture, LiteralsEscapesAndFieldBoundaries) {
  ExpectAll({
      {"######.####_,", {12.5f}, "    12.5000,"},
      {"##_:##_:##.#", {8.0f, 5.0f, 3.25f}, " 8: 5: 3.3"},
      {"Err=# Qty=##### %=###.#", {0.0f, 17.0f, 98.25f}, "Err=0 Qty=   17 %= 98.3"},
      {"Disk queue: ###_%", {40.0f}, "Disk queue:  40%"},
      {"_##", {5.0f}, "#5"},
      {"#_", {1.0f}, "1_"},
      {"##.", {12.0f}, "12."},
      {"#.#,", {1.5f}, "1.5,"},
      {"v. #.##", {8.52f}, "v. 8.52"},
      {"a.#", {0.25f}, "a.3"},
      {"#.##.#", {1.0f, 0.5f}, "1.00.5"},
      {"-# +#", {1.0f, 2.0f}, "-1 +2"},
  });
}

// Values left over start the picture again from its beginning. After the last value the literals
// go on up to the next field and stop there: "A# B#" with three values gives "A1 B2A3 B". Without
// values, the text before the first field is printed.
TEST(Picture, StatementRepeatsThePictureAndStopsAtTheNextField) {
  const std::string page = "Page #/5 (1-5,ESC=Quit,L=Log,P=plot) <=-   ";
  ExpectAll({
      {"##_,", {1.0f, 2.0f, 3.0f}, " 1, 2, 3,"},
      {"x=#;", {1.0f, 2.0f}, "x=1;x=2;"},
      {"A# B# C#", {1.0f}, "A1 B"},
      {"A# B#", {1.0f, 2.0f, 3.0f}, "A1 B2A3 B"},
      {"ab#cd", {}, "ab"},
      {"no fields", {}, "no fields"},
      {page, {3.0f}, "Page 3/5 (1-5,ESC=Quit,L=Log,P=plot) <=-   "},
      {page,
       {3.0f, 4.0f},
       "Page 3/5 (1-5,ESC=Quit,L=Log,P=plot) <=-   Page 4/5 (1-5,ESC=Quit,L=Log,P=plot) <=-   "},
      {"######.####_,", {1.0f, -2.5f}, "     1.0000,    -2.5000,"},
  });
}

// The grouping comma counts towards the limit, so 23 # and a comma are exactly 24 positions.
TEST(Picture, FieldOfTwentyFourPositionsIsTheLongest) {
  ExpectAll({
      {std::string(24, '#'), {1.0f}, std::string(23, ' ') + "1"},
      {std::string(23, '#') + ",", {1234.0f}, std::string(19, ' ') + "1,234"},
  });
}

// Values need at least one field to go into, and "_#" has none because its # is a literal. The
// limit counts the point too: 12 + 1 + 13 = 26. In the last case the second field is too long
// although the single value would never reach it, so the whole picture is refused and nothing of
// the good part is returned.
TEST(Picture, FaultyPicturesAreErrorsWithoutText) {
  const std::vector<Case> faulty = {
      {"abc", {1.0f}, ""},
      {"", {1.0f}, ""},
      {"_#", {1.0f}, ""},
      {std::string(25, '#'), {1.0f}, ""},
      {std::string(12, '#') + "." + std::string(13, '#'), {1.0f}, ""},
      {"ok # then " + std::string(30, '#'), {1.0f}, ""},
  };
  for (const Case& c : faulty) {
    const PictureResult r = RenderPicture(c.picture, c.values);
    EXPECT_FALSE(r.ok) << c.picture;
    EXPECT_TRUE(r.text.empty()) << c.picture;
    EXPECT_FALSE(r.error.empty()) << c.picture;
  }
  // Picture returns the bare text, so a faulty picture shows up here as an empty string, without
  // the reason that RenderPicture gives.
  EXPECT_EQ(Picture("abc", {1.0f}), "");
  EXPECT_EQ(Picture("##_,", {7.0f, 8.0f}), " 7, 8,");
}

// Every picture the program prints, with values it typically gives them.
TEST(Picture, ProgramPicturesRender) {
  // Blanks count in these results, since the fields keep their width whatever the value: 650 in
  // "######" takes three blanks in front. The comma in "#######, bytes" belongs to the field and
  // groups the digits, while the one in "##_," is printed after the number.
  ExpectAll({
      {" Ver #.##", {8.52f}, " Ver 8.52"},
      {"  'Tarvel' GM ECM Communications Software   v. #.##  ",
       {8.52f},
       "  'Tarvel' GM ECM Communications Software   v. 8.52  "},
      {"#_,", {1.0f}, "1,"},
      {"##_,", {63.0f}, "63,"},
      {"###_,", {255.0f}, "255,"},
      {"####_,", {3000.0f}, "3000,"},
      {"###.##_,", {14.7f}, " 14.70,"},
      {"###.#", {45.5f}, " 45.5"},
      {"#", {7.0f}, "7"},
      {"##", {42.0f}, "42"},
      {"####", {5200.0f}, "5200"},
      {"##.##", {14.7f}, "14.70"},
      {"#.##", {1.25f}, "1.25"},
      {"# : ", {3.0f}, "3 : "},
      {"##_:", {12.0f}, "12:"},
      {"##_: ", {5.0f}, " 5: "},
      {"## = ### _: ", {1.0f, 160.0f}, " 1 = 160 : "},
      {"##_:##_:##.#", {10.0f, 30.0f, 59.94f}, "10:30:59.9"},
      {"Marker time _= ##_:##_:##.#", {0.0f, 1.0f, 2.5f}, "Marker time =  0: 1: 2.5"},
      {"Field ## of ##", {3.0f, 17.0f}, "Field  3 of 17"},
      {"Subpage #_/3, press 1 to switch", {2.0f}, "Subpage 2/3, press 1 to switch"},
      {"Subpage #_/#_, press 2 to switch", {1.0f, 2.0f}, "Subpage 1/2, press 2 to switch"},
      {"Calculated horsepower: ####", {245.0f}, "Calculated horsepower:  245"},
      {"       Data @ ###.##Hz", {8.5f}, "       Data @   8.50Hz"},
      {"RPM   Minimum/Maximum    :   ###### / ######     Hit space bar to",
       {650.0f, 5800.0f},
       "RPM   Minimum/Maximum    :      650 /   5800     Hit space bar to"},
      {"Maximum throttle pos. %  :            ######     reset min/max values",
       {87.0f},
       "Maximum throttle pos. %  :                87     reset min/max values"},
      {"Maximum Speed in MPH     :            ######",
       {112.0f},
       "Maximum Speed in MPH     :               112"},
      {"  (trigger speed = ## mph)", {5.0f}, "  (trigger speed =  5 mph)"},
      {"  (trigger throttle = ## %)", {30.0f}, "  (trigger throttle = 30 %)"},
      {"0-60   ft time (s) : ###.##", {2.1f}, "0-60   ft time (s) :   2.10"},
      {"0-60  mph time (s) : ###.##", {5.43f}, "0-60  mph time (s) :   5.43"},
      {"1/8 mi speed (mph) : ###.##", {88.125f}, "1/8 mi speed (mph) :  88.13"},
      {"1/4 mi RPM         :   ####", {5600.0f}, "1/4 mi RPM         :   5600"},
      {"1/4 mi TPS (%)     :  ###.#", {99.5f}, "1/4 mi TPS (%)     :   99.5"},
      {" Time since reset (s) : ###.##", {12.0f}, " Time since reset (s) :  12.00"},
      {"String    : #######, bytes", {65536.0f}, "String    :   65,536 bytes"},
      {"Numeriek  : #######, bytes", {1024.0f}, "Numeriek  :    1,024 bytes"},
      {"Stack     : #######, bytes", {512.0f}, "Stack     :      512 bytes"},
      {"Heap      : #######, bytes", {300000.0f}, "Heap      :  300,000 bytes"},
      {"  Starting decimal memory location (default=#####",
       {49152.0f},
       "  Starting decimal memory location (default=49152"},
  });
}

}  // namespace
}  // namespace gmecm::uikit
