// Arbitrary pictures and values through the picture renderer. Input: one byte giving the
// number of values (modulo 17), that many 4-byte floats, then the picture.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "uikit/picture.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t count = data[0] % 17;
  std::size_t at = 1;
  std::vector<float> values;
  while (values.size() < count && at + sizeof(float) <= size) {
    float v;
    std::memcpy(&v, data + at, sizeof v);
    values.push_back(v);
    at += sizeof v;
  }
  const std::string_view picture(reinterpret_cast<const char*>(data + at), size - at);

  const gmecm::uikit::PictureResult r = gmecm::uikit::RenderPicture(picture, values);
  if (r.ok != r.error.empty()) std::abort();
  if (!r.ok && !r.text.empty()) std::abort();
  if (r.ok && !values.empty() && r.text.empty()) std::abort();
  return 0;
}
