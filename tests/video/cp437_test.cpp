/*
 * Checks the mapping between CP437 codes and Unicode in both directions: first a few fixed pairs,
 * then a round trip through both functions.
 */
#include "video/cp437.hpp"

#include <gtest/gtest.h>

namespace gmecm::video {
namespace {

TEST(Cp437, KnownGlyphs) {
  struct Case {
    std::uint8_t code;
    char32_t unicode;
  };
  const Case cases[] = {
      {0, U' '},   {1, U'☺'},   {'A', U'A'}, {127, U'⌂'},      {129, U'ü'}, {130, U'é'},
      {174, U'«'}, {175, U'»'}, {179, U'│'}, {196, U'─'},      {201, U'╔'}, {219, U'█'},
      {220, U'▄'}, {223, U'▀'}, {225, U'ß'}, {255, U'\u00A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.unicode) << int{c.code};
}

TEST(Cp437, EveryCodeComesBackFromItsGlyph) {
  // Code 0 is left out: it shows as a space, as KnownGlyphs has it, and a space can come back as
  // only one code.
  for (int code = 1; code < 256; ++code) {
    const auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code);
  }
  EXPECT_EQ(UnicodeToCp437(U'\t'), 9) << "control characters stay themselves";
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'ø'), std::nullopt);
}

}  // namespace
}  // namespace gmecm::video
