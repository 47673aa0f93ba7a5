// Feeds arbitrary bytes to the form file reader. The first byte picks the status byte count
// (including counts outside 1-20); the reader must never write outside the tables, and
// whatever it reports must name a problem when the file was not read to its end.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "logging/forms.hpp"
#include "logging/items.hpp"
#include "util/one_based.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int status_count = static_cast<int>(data[0] % 32) - 4;
  const std::string_view contents(reinterpret_cast<const char*>(data + 1), size - 1);

  gmecm::logging::FormTables tables;
  const gmecm::logging::FormFileReport report =
      gmecm::logging::ParseFormFile(contents, status_count, tables, "fuzz.dat");
  if (!report.complete && report.problems.empty()) std::abort();
  if (tables.StatusByteCount < 1 || tables.StatusByteCount > gmecm::logging::kMaxStatusBytes) {
    std::abort();
  }
  for (int k = 0; k <= gmecm::logging::kMaxStatusBytes; ++k) {
    const int byte = gmecm::util::At(tables.StatusBytes, k);
    if (byte < 0 || byte > gmecm::decode::kRawByteCount) std::abort();
  }

  // The item reader on its own, as the plot layout and data log loaders use it.
  gmecm::logging::ItemReader items(contents);
  bool as_number = false;
  while (auto item = as_number ? items.ReadNumber() : items.ReadText()) {
    (void)gmecm::logging::DecimalValue(item->text);
    as_number = !as_number;
  }
  return 0;
}
