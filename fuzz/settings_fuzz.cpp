// Any byte image read as a settings file and written back over itself gives the same image,
// padded with zeros to the end of record 17; reading that again gives the same settings.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "config/settings.hpp"

namespace {

using gmecm::config::Settings;

bool SameBits(const Settings& a, const Settings& b) {
  if (a.LogFileName != b.LogFileName) return false;
  for (auto field : gmecm::config::kNumberRecords)
    if (std::bit_cast<std::uint32_t>(a.*field) != std::bit_cast<std::uint32_t>(b.*field))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  const Settings settings = gmecm::config::DecodeSettings(file);
  if (settings.LogFileName.size() > gmecm::config::kMaxLogFileNameLength) std::abort();

  const std::vector<std::uint8_t> written = gmecm::config::EncodeSettings(settings, file);
  std::vector<std::uint8_t> expected = file;
  expected.resize(std::max(file.size(), gmecm::config::kSettingsFileEnd), 0);
  // A stored length above 126 is read, and so written back, as 126.
  expected[0] = static_cast<std::uint8_t>(settings.LogFileName.size());
  expected[1] = 0;
  if (written != expected) std::abort();

  if (!SameBits(gmecm::config::DecodeSettings(written), settings)) std::abort();

  // Rewriting record 1 alone touches nothing past the name.
  const std::vector<std::uint8_t> renamed =
      gmecm::config::EncodeLogFileName(settings.LogFileName, file);
  const std::size_t name_end = 2 + settings.LogFileName.size();
  if (renamed.size() != std::max(file.size(), name_end)) std::abort();
  if (!std::equal(renamed.begin(), renamed.begin() + static_cast<std::ptrdiff_t>(name_end),
                  written.begin()))
    std::abort();
  // A file no longer than the name has no bytes past it (and no iterator to point there).
  if (file.size() > name_end &&
      !std::equal(renamed.begin() + static_cast<std::ptrdiff_t>(name_end), renamed.end(),
                  file.begin() + static_cast<std::ptrdiff_t>(name_end)))
    std::abort();
  return 0;
}
