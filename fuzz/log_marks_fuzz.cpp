// Feeds arbitrary text to the marks file reader and places what it read on a log's records.
// Every mark read is a finite Elapsed; each is placed once, on a record not before it, or
// left over; none is placed twice.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "logging/log_marks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  gmecm::logging::MarksRead read = gmecm::logging::ParseMarks(
      text, "Date :12-21-2026 Time :10:00:00, 730, small", "GM122101.marks");
  for (const gmecm::logging::LogMark& mark : read.marks)
    if (!std::isfinite(mark.elapsed)) std::abort();
  const std::size_t count = read.marks.size();
  gmecm::logging::MarkPlacer placer(std::move(read.marks));
  std::size_t placed = 0;
  for (int record = 0; record <= 200; ++record) {
    const double elapsed = record * 0.25 - 10;
    for (const gmecm::logging::LogMark& mark : placer.At(elapsed)) {
      if (mark.elapsed > elapsed + 0.001) std::abort();
      ++placed;
    }
  }
  if (placed + placer.Unplaced().size() != count) std::abort();
  return 0;
}
