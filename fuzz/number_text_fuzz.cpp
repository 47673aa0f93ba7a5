// TextNumber on arbitrary text, and NumberText of the leading four bytes as a float, which
// must read back within its seven significant digits.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "uikit/number_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double read = gmecm::uikit::TextNumber(text);
  (void)gmecm::uikit::RoundToInt(read);
  (void)gmecm::uikit::IntPart(read);

  if (size >= sizeof(float)) {
    float v;
    std::memcpy(&v, data, sizeof v);
    const std::string shown = gmecm::uikit::NumberText(v);
    if (shown.empty() || (shown[0] != ' ' && shown[0] != '-')) std::abort();
    if (std::isfinite(v)) {
      const double back = gmecm::uikit::TextNumber(shown);
      if (std::fabs(back - static_cast<double>(v)) > 5e-6 * std::fabs(static_cast<double>(v))) {
        std::abort();
      }
    }
  }
  return 0;
}
