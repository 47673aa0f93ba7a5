/*
 * Checks that WritePng stores a picture that decodes to the same pixels and leaves no other file
 * beside it, and that a write that fails comes back as a result with a kind and a message.
 */
#include "pictures/png_image.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.hpp"
#include "support/test_picture.hpp"

namespace gmecm::pictures {
namespace {

TEST(PngImage, WrittenFileReadsBackToTheSamePixels) {
  test::TempDir dir;
  const video::GraphicsScreen picture = test::TestPicture();
  const os::FileResult result = WritePng(picture, dir / "GM122401-1.png");
  ASSERT_TRUE(result.ok) << result.message;

  const std::vector<std::uint8_t> bytes = test::ReadBytes(dir / "GM122401-1.png");
  std::string error;
  const test::RgbPicture back = test::DecodePng(bytes, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(back.width, video::kGraphicsWidth);
  EXPECT_EQ(back.height, video::kGraphicsHeight);
  EXPECT_EQ(test::DifferentPixels(back, test::RgbOf(picture)), 0U);
  // A palette picture of 16 colours: a plot is a few kilobytes, not 900.
  EXPECT_LT(bytes.size(), 40'000U);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"GM122401-1.png"}) << "no temporary left";
}

TEST(PngImage, FailuresAreReportedInWords) {
  test::TempDir dir;
  const video::GraphicsScreen picture = test::TestPicture();
  const os::FileResult missing = WritePng(picture, dir / "no-such-folder" / "plot.png");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.message.find("no-such-folder"), std::string::npos) << missing.message;

  // Mode 0500 lets the folder be entered and listed but no file be created in it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  const os::FileResult refused = WritePng(picture, dir / "plot.png");
  // Write permission is given back before the result is checked, so that the folder can be removed
  // at the end even if a check fails.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
  // The permission bits do not hold root back, so a refusal can be expected only from other users.
  if (::geteuid() != 0) {  // root writes anywhere
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.kind, os::FileErrorKind::kAccessDenied) << refused.message;
  }
}

}  // namespace
}  // namespace gmecm::pictures
