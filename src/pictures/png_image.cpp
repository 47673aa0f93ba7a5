/*
 * Gets PNG bytes from an encoder found in a loadable module and writes them to files. Encoding
 * failures travel as words in the result's error, which the writers turn into a file result before
 * any file is touched.
 */
#include "pictures/png_image.hpp"

#include <cerrno>
#include <stdexcept>

#include "os/module.hpp"
#include "os/safe_file.hpp"

namespace gmecm::pictures {

PngBytes EncodePng(const video::GraphicsScreen& graphics) {
  return EncodePng(graphics.Pixels(), video::kGraphicsWidth, video::kGraphicsHeight);
}

PngBytes EncodePng(std::span<const std::uint8_t> pixels, int width, int height) {
  EncodePngFunction encode = nullptr;
  try {
    // The cast checks nothing: the entry must have exactly this type, which the module asserts
    // when it is built.
    encode = reinterpret_cast<EncodePngFunction>(os::ModuleEntry(kPngModule, kEncodePngName));
  } catch (const std::runtime_error& e) {
    PngBytes out;
    out.error = e.what();
    return out;
  }
  return encode(pixels, width, height);
}

namespace {

os::FileResult WritePngBytes(const PngBytes& png, const std::filesystem::path& path) {
  if (!png.error.empty()) {
    // The encoder gives words but no error number, so EINVAL fills that place and the message is
    // replaced by one that includes the words.
    os::FileResult result = os::Failure(EINVAL, "Cannot write", path);
    result.message = "Cannot write " + path.string() + ": " + png.error;
    return result;
  }
  return os::WriteFileAtomically(path, png.bytes, os::Replace::kNo);
}

}  // namespace

os::FileResult WritePng(const video::GraphicsScreen& graphics, const std::filesystem::path& path) {
  return WritePngBytes(EncodePng(graphics), path);
}

os::FileResult WritePng(std::span<const std::uint8_t> pixels, int width, int height,
                        const std::filesystem::path& path) {
  return WritePngBytes(EncodePng(pixels, width, height), path);
}

}  // namespace gmecm::pictures
