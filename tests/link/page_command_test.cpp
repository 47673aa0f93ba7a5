/*
 * Checks how a key text is classified: each table row becomes a PageCommand, and its queries must
 * match the row's columns. Matching is exact, so "stop" and "p" mean nothing.
 */
#include "link/page_command.hpp"

#include <gtest/gtest.h>

#include <string>

namespace gmecm::link {
namespace {

struct CommandCase {
  std::string text;
  bool stop;
  bool page_number;  // ends a page for a page switch
  float digit_of;    // the page whose own key it is, 0 for none
  bool plotter;
};

TEST(PageCommand, WhatEachKeyTextMeans) {
  // The page columns are independent: "9" is the key of page 9 yet does not end a page as "1", "5"
  // and "6" do.
  const CommandCase cases[] = {
      {"", false, false, 0, false},     {"STOP", true, false, 0, false},
      {"stop", false, false, 0, false}, {"1", false, true, 1, false},
      {"5", false, true, 5, false},     {"6", false, true, 6, false},
      {"9", false, false, 9, false},    {"0", false, false, 0, false},
      {"P", false, false, 0, true},     {"p", false, false, 0, false},
      {"L", false, false, 0, false},    {" ", false, false, 0, false},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    const PageCommand command(c.text);
    EXPECT_EQ(command.Text(), c.text);
    EXPECT_EQ(command.IsEmpty(), c.text.empty());
    EXPECT_EQ(command.IsStop(), c.stop);
    EXPECT_EQ(command.IsPageNumber(), c.page_number);
    EXPECT_EQ(command.IsPlotter(), c.plotter);
    // With digit_of 0 all nine pages must answer false.
    for (int page = 1; page <= 9; ++page)
      EXPECT_EQ(command.IsPageDigit(static_cast<float>(page)),
                c.digit_of == static_cast<float>(page))
          << page;
  }
  EXPECT_EQ(PageCommand::Stop(), PageCommand(kStop));
}

}  // namespace
}  // namespace gmecm::link
