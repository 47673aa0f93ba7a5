// Feeds arbitrary bytes to the plot layout reader. The layout it gives has 1-12 fields, and
// written the way the layout editor writes it, it reads back the same without problems
// (for value numbers that the standard number text writes exactly).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "plotter/plot_layout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view contents(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> problems;
  const gmecm::plotter::PlotLayout layout = gmecm::plotter::ParsePlotLayout(contents, problems);
  if (layout.FieldCount < 1 || layout.FieldCount > gmecm::plotter::kMaxPlotFields) std::abort();
  for (int k = 1; k <= layout.FieldCount; ++k) {
    const int value = layout.ValueNumbers[static_cast<std::size_t>(k)];
    if (value < -999999 || value > 999999) return 0;
  }
  std::vector<std::string> again_problems;
  const gmecm::plotter::PlotLayout again =
      gmecm::plotter::ParsePlotLayout(gmecm::plotter::PlotLayoutText(layout), again_problems);
  if (!again_problems.empty() || again.FieldCount != layout.FieldCount ||
      again.ValueNumbers != layout.ValueNumbers)
    std::abort();
  return 0;
}
