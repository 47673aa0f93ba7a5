/*
 * Checks the string helpers against fixed results, mostly at their edges: positions count from
 * one, and counts or starts out of range are clamped or give an empty result.
 */
#include "uikit/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gmecm::uikit {
namespace {

// A start below 1 counts as 1 and keeps the full count, so Mid("abc", 0, 2) is "ab". A start past
// the end gives an empty string.
TEST(Text, PartsClampTheirCounts) {
  struct Case {
    std::string got, expected;
  };
  const std::vector<Case> cases = {
      {Left("abc", 2), "ab"},       {Left("abc", 5), "abc"},  {Left("abc", -1), ""},
      {Right("abc", 2), "bc"},      {Right("abc", 9), "abc"}, {Right("abc", 0), ""},
      {Mid("abcdef", 2, 3), "bcd"}, {Mid("abcdef", 5), "ef"}, {Mid("abc", 4), ""},
      {Mid("abc", 0, 2), "ab"},     {Mid("abc", 2, -1), ""},  {Mid("abc", 2, 100), "bc"},
      {Mid("abc", 99, 1), ""},      {Mid("", 1, 1), ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
  }
}

// A start below 1 searches from 1. An empty search text is found at the start itself, but only
// while that lies within the string: 3 in "abc" gives 3, 4 gives 0.
TEST(Text, InStrCountsFromOneAndGivesZeroWhenAbsent) {
  struct Case {
    int start;
    std::string s, find;
    int expected;
  };
  const std::vector<Case> cases = {
      {1, "abcabc", "bc", 2}, {3, "abcabc", "bc", 5}, {1, "abc", "x", 0}, {2, "abc", "abcd", 0},
      {0, "abc", "a", 1},     {-5, "abc", "c", 3},    {1, "abc", "", 1},  {3, "abc", "", 3},
      {4, "abc", "", 0},      {1, "", "", 0},         {1, "", "a", 0},    {9, "abc", "a", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InStr(c.start, c.s, c.find), c.expected)
        << c.start << " \"" << c.s << "\" \"" << c.find << "\"";
  }
  EXPECT_EQ(InStr("abcabc", "ca"), 3);
}

// Without a second argument the trims remove blanks only, so a tab or "\r" at the edge stops them.
TEST(Text, CaseTrimAndFill) {
  EXPECT_EQ(UpperCase("ab\x82z{09}"), "AB\x82Z{09}");  // CP437 letters stay
  EXPECT_EQ(LTrim("  a b "), "a b ");
  EXPECT_EQ(RTrim("  a b "), "  a b");
  EXPECT_EQ(LTrim("   "), "");
  EXPECT_EQ(RTrim("   "), "");
  EXPECT_EQ(LTrim("\ta"), "\ta");
  EXPECT_EQ(Trim("  a b "), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\ta "), "\ta");
  EXPECT_EQ(TrimView(" \t a\tb \t", " \t"), "a\tb");
  EXPECT_EQ(LTrimView("\t\t", "\t"), "");
  EXPECT_EQ(RTrimView("a\r \r", " \r"), "a");
  EXPECT_EQ(RTrimView("a\r \r"), "a\r \r");
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(Spaces(-2), "");
  EXPECT_EQ(Repeat(3, 196), "\xC4\xC4\xC4");
  EXPECT_EQ(Repeat(2, 'x'), "xx");
  EXPECT_EQ(Repeat(-1, 'x'), "");
}

}  // namespace
}  // namespace gmecm::uikit
