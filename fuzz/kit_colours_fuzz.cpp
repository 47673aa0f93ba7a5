// Any byte image read as a colour file gives fifteen roles whose values are the image's
// record heads (the built-in colour where the image ends early); writing them and reading
// that back gives the same roles.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "uikit/colours.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gmecm::uikit;
  const std::span<const std::uint8_t> file(data, size);
  const ColourRoles roles = DecodeColourFile(file);
  if (roles[0] != 0) std::abort();
  for (std::size_t i = 1; i <= kColourRecordCount; ++i) {
    const std::size_t at = (i - 1) * kColourRecordLength;
    const auto expected = at + 2 <= size ? static_cast<std::int16_t>(data[at] | (data[at + 1] << 8))
                                         : kDefaultColours[i];
    if (roles[i] != expected) std::abort();
  }
  const std::vector<std::uint8_t> written = EncodeColourFile(roles);
  if (written.size() != kColourRecordCount * kColourRecordLength) std::abort();
  if (DecodeColourFile(written) != roles) std::abort();
  return 0;
}
