// Feeds arbitrary text to the data log export, CSV and MSL. It either says why the text is no
// data log (and writes nothing) or writes a header and one row per record; the MSL copy has
// its four heading lines and a MARK line for each gap besides.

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
  gmecm::logging::ExportOptions msl_options;
  msl_options.format = gmecm::logging::ExportFormat::kMsl;
  const gmecm::logging::ExportResult msl = gmecm::logging::ExportDataLog(text, msl_options);
  if (!msl.ok() || msl.records != r.records || msl.gaps != r.gaps) std::abort();
  std::size_t msl_lines = 0;
  for (char c : msl.text) msl_lines += c == '\n';
  if (msl_lines != 4 + static_cast<std::size_t>(msl.records + msl.gaps)) std::abort();
  return 0;
}
