#pragma once
// The plot layout: which computed values (64-88) the plotter draws, one field each, field k
// in colour k. Its file ("DEFAULT.PLT" unless another is named) holds number items in the
// form file's item syntax: the number of fields, then one value number per field.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace gmecm::plotter {

inline constexpr int kMaxPlotFields = 12;

struct PlotLayout {
  int FieldCount = 1;                                  // 1..12
  std::array<int, kMaxPlotFields + 1> ValueNumbers{};  // [1..FieldCount]; 0 where none was read
};

// Reads a plot layout file. Numbers are rounded to whole ones (halves to even); a number of
// fields below 1 is taken as 1 and one above 12 as 12, and that many value numbers are
// read. A value number outside 64-88 is kept: it matches no value, and its field stays at
// zero. What could not be read is told in `problems` ("line 3: ..."), and the fields it
// left without a value number keep 0.
PlotLayout ParsePlotLayout(std::string_view contents, std::vector<std::string>& problems);

// The layout a plot takes when its layout file is not there: the first computed values,
// 64-69 (engine speed, and on every ECM type's forms the values beside it), one a field.
inline constexpr int kFallbackPlotFields = 6;
PlotLayout FallbackPlotLayout();
// What the plot says then, after the words for the missing file: "plotting values 64-69".
std::string FallbackLayoutText();

// The file as the layout editor writes it: each number on its own line as the standard
// number text followed by a space and CR LF (" 3 \r\n 64 \r\n ...").
std::string PlotLayoutText(const PlotLayout& layout);

}  // namespace gmecm::plotter
