/*
 * Checks the text form of a plot layout in both directions: layouts are written and read back
 * unchanged, and irregular texts are read with rounding, limits and problem messages. The number
 * of fields comes first in the text, then one value number per field.
 */
#include "plotter/plot_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gmecm::plotter {
namespace {

// Fields count from 1, so value k goes to slot k + 1 and slot 0 stays unused.
PlotLayout Layout(std::vector<int> values) {
  PlotLayout layout;
  layout.FieldCount = static_cast<int>(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) layout.ValueNumbers[k + 1] = values[k];
  return layout;
}

TEST(PlotLayout, EditorTextIsOneFramedNumberPerLineAndReadsBack) {
  const PlotLayout layout = Layout({64, 67, 85});
  EXPECT_EQ(PlotLayoutText(layout), " 3 \r\n 64 \r\n 67 \r\n 85 \r\n");
  // Twelve is the most fields a layout holds; 85 appears twice because fields may share a value.
  const PlotLayout twelve = Layout({64, 65, 66, 67, 68, 69, 70, 80, 81, 85, 85, 88});
  for (const PlotLayout& original : {layout, twelve}) {
    std::vector<std::string> problems;
    const PlotLayout read = ParsePlotLayout(PlotLayoutText(original), problems);
    // The message is built only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(read.FieldCount, original.FieldCount);
    EXPECT_EQ(read.ValueNumbers, original.ValueNumbers);
  }
}

TEST(PlotLayout, ReadingRoundsClampsAndSaysWhatWasMissing) {
  // A field count of 0 or -4 becomes 1, and 14 becomes 12 with the surplus numbers ignored;
  // neither counts as a problem. A missing or unreadable number is one, yet the field count stands
  // and the field keeps 0.
  const struct {
    const char* text;
    int fields;
    std::vector<int> values;  // fields 1..12
    std::vector<std::string> problems;
  } cases[] = {
      {"2,85,85", 2, {85, 85}, {}},
      {"  3\n64\r70,\r\n 2.5E1", 3, {64, 70, 25}, {}},  // any separators; 25 is kept
      {"2.5\r\n64.5\r\n65.5\r\n", 2, {64, 66}, {}},     // halves to even
      {"0\r\n77\r\n", 1, {77}, {}},
      {"-4, 70", 1, {70}, {}},
      {"14,64,65,66,67,68,69,70,71,72,73,74,75,76,77",
       12,
       {64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75},
       {}},
      {"3\r\n64\r\n", 3, {64}, {"line 3: the file ends before the value number of field 2"}},
      {"2\r\n64\r\nRPM\r\n",
       2,
       {64},
       {"line 3: \"RPM\" is not a number (the value number of field 2)"}},
      {"", 1, {}, {"line 1: the file ends before the number of fields"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> problems;
    const PlotLayout layout = ParsePlotLayout(c.text, problems);
    EXPECT_EQ(layout.FieldCount, c.fields) << c.text;
    // Slots without an expected value are 0, so the comparison also catches numbers stored past
    // the fields read.
    std::array<int, kMaxPlotFields + 1> values{};
    for (std::size_t k = 0; k < c.values.size(); ++k) values[k + 1] = c.values[k];
    EXPECT_EQ(layout.ValueNumbers, values) << c.text;
    EXPECT_EQ(problems, c.problems) << c.text;
  }
}

}  // namespace
}  // namespace gmecm::plotter
