/*
 * Reads a plot layout from text, writes one back, and supplies a fallback. The text is a count
 * followed by one value number per field, and reading and writing share that order. Field
 * positions count from 1 throughout. Trouble in reading is added to the caller's list of problems,
 * and whatever was read before it is still returned.
 */
#include "plotter/plot_layout.hpp"

#include <algorithm>
#include <optional>

#include "logging/items.hpp"
#include "uikit/number_text.hpp"
#include "util/one_based.hpp"
#include "util/printable.hpp"

namespace gmecm::plotter {
namespace {

// The next number item rounded to a whole number; nothing (with the problem told) when the
// file ends or the item is no number.
std::optional<int> WholeNumber(logging::ItemReader& items, std::string_view what,
                               std::vector<std::string>& problems) {
  const std::optional<logging::Item> item = items.ReadNumber();
  if (!item) {
    problems.push_back("line " + std::to_string(items.line()) + ": the file ends before " +
                       std::string(what));
    return std::nullopt;
  }
  const std::optional<double> value = logging::DecimalValue(item->text);
  if (!value) {
    // At most 16 characters of the item are quoted, which keeps the message short.
    problems.push_back("line " + std::to_string(item->line) + ": \"" +
                       util::Printable(item->text.substr(0, 16)) + "\" is not a number (" +
                       std::string(what) + ")");
    return std::nullopt;
  }
  return uikit::RoundToInt(*value);
}

}  // namespace

PlotLayout ParsePlotLayout(std::string_view contents, std::vector<std::string>& problems) {
  PlotLayout layout;
  logging::ItemReader items(contents);
  const std::optional<int> count = WholeNumber(items, "the number of fields", problems);
  if (!count) return layout;
  // The clamp keeps every later index within the array; a count of 0 becomes 1.
  layout.FieldCount = std::clamp(*count, 1, kMaxPlotFields);
  for (int k = 1; k <= layout.FieldCount; ++k) {
    const std::optional<int> value =
        WholeNumber(items, "the value number of field " + std::to_string(k), problems);
    // The first bad value ends the reading: FieldCount stays as read, and the numbers not reached
    // keep their defaults.
    if (!value) break;
    util::At(layout.ValueNumbers, k) = *value;
  }
  return layout;
}

PlotLayout FallbackPlotLayout() {
  PlotLayout layout;
  layout.FieldCount = kFallbackPlotFields;
  // Field 1 shows value 64, field 2 value 65, and so on.
  for (int k = 1; k <= kFallbackPlotFields; ++k) util::At(layout.ValueNumbers, k) = 63 + k;
  return layout;
}

std::string FallbackLayoutText() {
  return "plotting values 64-" + std::to_string(63 + kFallbackPlotFields);
}

std::string PlotLayoutText(const PlotLayout& layout) {
  const auto line = [](int number) {
    return uikit::NumberText(static_cast<float>(number)) + " \r\n";
  };
  std::string text = line(layout.FieldCount);
  for (int k = 1; k <= layout.FieldCount; ++k) text += line(util::At(layout.ValueNumbers, k));
  return text;
}

}  // namespace gmecm::plotter
