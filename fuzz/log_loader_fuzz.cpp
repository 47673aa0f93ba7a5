// Feeds arbitrary bytes to the plotter's data log loader. It must never read outside the
// text, load more than 1000 points, or take a number that is not finite; a load without
// points, and a load that stopped before the end without reaching the limit, say why in
// one line.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plotter/log_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view contents(reinterpret_cast<const char*>(data), size);
  const gmecm::plotter::LoadedLog log = gmecm::plotter::LoadDataLog(contents);
  if (log.Points.size() > static_cast<std::size_t>(gmecm::plotter::kMaxPlotPoints)) std::abort();
  if (log.Points.empty() && log.Problem.empty()) std::abort();
  if (log.MoreRecords && (!log.Problem.empty() || log.Points.size() != 1000)) std::abort();
  if (log.Problem.find_first_of("\r\n") != std::string::npos) std::abort();
  for (const gmecm::plotter::LogPoint& point : log.Points) {
    if (!std::isfinite(point.Time)) std::abort();
    for (const float value : point.Values)
      if (!std::isfinite(value)) std::abort();
  }
  return 0;
}
