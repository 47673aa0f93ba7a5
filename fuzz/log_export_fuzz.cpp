// Feeds arbitrary text to the data log export. It either says why the text is no data log
// (and writes nothing) or writes a header and one row per record, each as wide as the header.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "logging/log_export.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const gmecm::logging::ExportResult r = gmecm::logging::ExportDataLog(text);
  if (!r.ok()) {
    if (!r.text.empty()) std::abort();
    return 0;
  }
  std::size_t lines = 0;
  for (char c : r.text) lines += c == '\n';
  if (lines != static_cast<std::size_t>(r.records) + 1) std::abort();
  if (r.overflowed < 0 || r.runs < 0 || (r.records > 0 && r.runs < 1)) std::abort();
  return 0;
}
