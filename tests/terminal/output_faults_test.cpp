// The check of a program's terminal output that the screen tests' failures report: broken
// UTF-8 in what came means bytes were lost or changed between the program and the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/vterm_screen.hpp"

namespace gmecm::test {
namespace {

TEST(OutputFaults, GoodOutputHasNoneAndEachBrokenSequenceIsToldWithItsPlace) {
  struct Case {
    std::string output;
    std::vector<std::size_t> read_ends;
    std::string expected;  // empty: no fault
  };
  const std::string block = "\xe2\x96\x80";  // the box shadow's upper half block
  const std::vector<Case> cases = {
      {"\x1b[25;1H" + block + block + "\x1b[m", {}, ""},
      // Still coming: the rest is in the next read.
      {"ab\xe2\x96", {4}, ""},
      {"\xc3\xa9\xf0\x9f\x98\x80", {}, ""},
      // The tail of a character lost, the next one whole.
      {"ab\xe2\x96" + block, {}, "broken UTF-8 at byte 2: 61 62 [e2 96] e2 96 80\n"},
      // Lost where a read ended.
      {"ab\xe2\x96W", {4, 5}, "broken UTF-8 at byte 2 (a read ended there): 61 62 [e2 96] 57\n"},
      // A stray continuation byte, a byte that starts nothing.
      {"x\x80y\xffz",
       {},
       "broken UTF-8 at byte 1: 78 [80] 79 ff 7a\nbroken UTF-8 at byte 3: 78 80 79 [ff] 7a\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Faults(c.output, c.read_ends), c.expected) << c.output;
  }
}

TEST(OutputFaults, TellsTheFirstFewOnly) {
  std::string output;
  for (int i = 0; i < 10; ++i) output += "\x80.";
  std::string faults = Utf8Faults(output, {});
  int lines = 0;
  for (const char c : faults) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 3) << faults;
}

}  // namespace
}  // namespace gmecm::test
