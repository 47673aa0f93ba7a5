// gmecm-sixel.so (os/module): colour numbers as sixel bytes, with libsixel. The program
// loads it at its first sixel picture (pictures/sixel_presenter).
#include <sixel.h>

#include <exception>
#include <stdexcept>
#include <type_traits>

#include "pictures/sixel_presenter.hpp"

namespace {

// libsixel hands over its output in pieces, and each is appended to the string whose address was
// given to sixel_output_new. That string must therefore live as long as the output object.
int AppendBytes(char* data, int size, void* text) {
  static_cast<std::string*>(text)->append(data, static_cast<std::size_t>(size));
  return size;
}

std::runtime_error SixelError(const char* doing, SIXELSTATUS status) {
  return std::runtime_error(std::string(doing) + ": " + sixel_helper_format_error(status));
}

// Failures are thrown as exceptions, which the entry point turns into words. The libsixel objects
// are released by hand, so a throw after one is made must come after its release.
std::string Encode(std::span<const std::uint8_t> pixels, gmecm::pictures::PictureSize size) {
  namespace video = gmecm::video;
  if (size.width <= 0 || size.height <= 0 ||
      pixels.size() != static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height))
    throw std::runtime_error("cannot make the sixel picture: its pixels do not match its size");
  // libsixel reads the pixels through a pointer to non-const; it does not change them.
  std::vector<std::uint8_t> copy(pixels.begin(), pixels.end());
  // Three bytes for each colour, so colour 5 starts at byte 15.
  std::uint8_t palette[video::kPcPalette.size() * 3];
  for (std::size_t i = 0; i < video::kPcPalette.size(); ++i) {
    palette[i * 3] = video::kPcPalette[i].red;
    palette[i * 3 + 1] = video::kPcPalette[i].green;
    palette[i * 3 + 2] = video::kPcPalette[i].blue;
  }
  std::string text;
  sixel_output_t* output = nullptr;
  SIXELSTATUS status = sixel_output_new(&output, &AppendBytes, &text, nullptr);
  if (SIXEL_FAILED(status)) throw SixelError("cannot start a sixel picture", status);
  sixel_dither_t* dither = nullptr;
  status = sixel_dither_new(&dither, static_cast<int>(video::kPcPalette.size()), nullptr);
  if (SIXEL_FAILED(status)) {
    // The output exists already although the dither failed, so it is released before the throw.
    sixel_output_unref(output);
    throw SixelError("cannot start a sixel picture", status);
  }
  sixel_dither_set_palette(dither, palette);
  // The pixels are palette indexes of one byte each, so the colour numbers go in as they are.
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  status = sixel_encode(copy.data(), size.width, size.height, 8, dither, output);
  // Both objects are released before the status is looked at, so success and failure share one
  // cleanup.
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  if (SIXEL_FAILED(status)) throw SixelError("cannot make the sixel picture", status);
  return text;
}

}  // namespace

// `error` is written only on failure and not cleared on success, so a caller that tells the two
// apart by it must pass it in empty.
extern "C" __attribute__((visibility("default"))) std::string GmecmEncodeSixel(
    std::span<const std::uint8_t> pixels, gmecm::pictures::PictureSize size, std::string& error) {
  try {
    return Encode(pixels, size);
  } catch (const std::exception& e) {
    error = e.what();
    return {};
  }
}

static_assert(std::is_same_v<decltype(&GmecmEncodeSixel), gmecm::pictures::EncodeSixelFunction>,
              "the entry point is what the program calls");
