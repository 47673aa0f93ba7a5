// gmecm-png.so (os/module): colour numbers as a PNG file, with libpng. The program loads it
// at its first PNG picture (pictures/png_image).
#include <png.h>

#include <exception>
#include <type_traits>

#include "pictures/png_image.hpp"

namespace {

gmecm::pictures::PngBytes Encode(std::span<const std::uint8_t> pixels, int width, int height) {
  using gmecm::pictures::PngBytes;
  namespace video = gmecm::video;
  PngBytes out;
  // libpng gets a bare pointer and reads width times height bytes from it, so a shorter span would
  // be read past its end. Both factors are widened before multiplying, so that the product is not
  // formed in int.
  if (width <= 0 || height <= 0 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    out.error = "the picture's pixels do not match its size";
    return out;
  }
  std::vector<std::uint8_t> colour_map;
  colour_map.reserve(video::kPcPalette.size() * 3);
  for (const video::Rgb& colour : video::kPcPalette) {
    colour_map.push_back(colour.red);
    colour_map.push_back(colour.green);
    colour_map.push_back(colour.blue);
  }
  // libpng wants the structure zeroed, with its version set, before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  // Each pixel is one byte that indexes the colour map, whose entries are three bytes, red first:
  // colour 2 has bytes 6 to 8.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(video::kPcPalette.size());

  png_alloc_size_t size = 0;
  // The first call measures, the second writes.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), width,
                                colour_map.data()) == 0) {
    out.error = image.message;
    png_image_free(&image);
    return out;
  }
  out.bytes.resize(size);
  // `size` goes in as the room in the buffer and comes back as the bytes written, which is why the
  // vector is resized to it afterwards.
  if (png_image_write_to_memory(&image, out.bytes.data(), &size, 0, pixels.data(), width,
                                colour_map.data()) == 0) {
    out.error = image.message;
    // The buffer already has its full length here; emptying it keeps a partial file from being
    // returned beside the error.
    out.bytes.clear();
    png_image_free(&image);
    return out;
  }
  out.bytes.resize(size);
  return out;
}

}  // namespace

// No exception crosses to the program (os/module): what fails is said in `error`.
extern "C" __attribute__((visibility("default"))) gmecm::pictures::PngBytes GmecmEncodePng(
    std::span<const std::uint8_t> pixels, int width, int height) {
  try {
    return Encode(pixels, width, height);
  } catch (const std::exception& e) {
    gmecm::pictures::PngBytes out;
    out.error = e.what();
    return out;
  }
}

// The program finds this function by name and casts it, so a changed signature would go unnoticed
// there; here it stops the build.
static_assert(std::is_same_v<decltype(&GmecmEncodePng), gmecm::pictures::EncodePngFunction>,
              "the entry point is what the program calls");
