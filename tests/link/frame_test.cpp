/*
 * Checks the frame helpers byte for byte: the checksum, the eight-location memory request and the
 * hexadecimal text. Each is a plain function, so expected values are written out.
 */
#include "link/frame.hpp"

#include <gtest/gtest.h>

namespace gmecm::link {
namespace {

TEST(LinkFrame, ChecksumBringsTheSumToZero) {
  struct Case {
    long sum;
    int checksum;
  };
  // Only the low byte of the sum counts: 0x1234 leaves 0x34, and 0x100 - 0x34 = 0xCC. A low byte
  // of zero must give 0, since 256 would not fit in a byte.
  const Case cases[] = {
      {0x1234, 0xCC}, {0, 0},   {256, 0}, {256 * 40, 0},
      {255, 1},       {511, 1}, {1, 255}, {0xD7, 0x29},  // 80 56 01
      {0x14C, 0xB4},                                     // F4 57 01 00
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sum);
    EXPECT_EQ(ChecksumOfSum(c.sum), c.checksum);
    EXPECT_EQ((c.sum + c.checksum) % 256, 0);
  }
}

TEST(LinkFrame, MemoryRequestsNameEightLocationsHighByteFirst) {
  const Frame first = MemoryRequestFrame(*decode::ProfileOf(decode::EcmType::kEcm730), 0x8000);
  EXPECT_EQ(first, (Frame{0xF4, 0x66, 0x03, 0x80, 0x00, 0x80, 0x01, 0x80, 0x02, 0x80,
                          0x03, 0x80, 0x04, 0x80, 0x05, 0x80, 0x06, 0x80, 0x07, 0x87}));
  // From 250 the eight addresses run from 0x00FA to 0x0101, so the carry into the high byte
  // happens inside one frame.
  const Frame across = MemoryRequestFrame(*decode::ProfileOf(decode::EcmType::kEcm165), 250);
  ASSERT_EQ(across.size(), 20u);
  EXPECT_EQ(across[0], 0x80);
  const Frame addresses(across.begin() + 3, across.end() - 1);
  EXPECT_EQ(addresses, (Frame{0x00, 0xFA, 0x00, 0xFB, 0x00, 0xFC, 0x00, 0xFD, 0x00, 0xFE, 0x00,
                              0xFF, 0x01, 0x00, 0x01, 0x01}));
  EXPECT_EQ(Checksum(across), 0);
}

TEST(LinkFrame, HexTextIsUpperCaseWithoutLeadingZeros) {
  struct Case {
    long value;
    const char* text;
  };
  const Case cases[] = {{0, "0"},     {0x0A, "A"}, {0x3F, "3F"},
                        {0xFF, "FF"}, {100, "64"}, {0xC000, "C000"}};
  for (const Case& c : cases) EXPECT_EQ(HexText(c.value), c.text);
}

}  // namespace
}  // namespace gmecm::link
