/*
 * Builds ALDL request frames and their checksums. Each builder puts ID, length and mode first and
 * the checksum last, since Checksum adds up whatever the frame holds when it is called.
 */
#include "link/frame.hpp"

#include <cmath>
#include <cstdio>

namespace gmecm::link {

Frame MemoryRequestFrame(const decode::EcmProfile& ecm, long base) {
  // The mode and eight two-byte addresses are 17 bytes, so the length is 0x55 + 17 = 0x66; another
  // window size needs another length byte.
  Frame frame = {ecm.MessageId, 0x66, 0x03};
  for (long location = base; location < base + 8; ++location) {
    const long high = static_cast<long>(std::floor(static_cast<double>(location) / 256));
    const long low = location - 256 * high;
    frame.push_back(static_cast<std::uint8_t>(high & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(low & 0xFF));
  }
  frame.push_back(static_cast<std::uint8_t>(Checksum(frame)));
  return frame;
}

namespace {
Frame ModeFrame(std::uint8_t id, std::uint8_t mode) {
  Frame frame = {id, 0x56, mode};
  frame.push_back(static_cast<std::uint8_t>(Checksum(frame)));
  return frame;
}
}  // namespace

Frame QuietRequestFrame(const decode::EcmProfile& ecm) {
  return ModeFrame(ecm.QuietId != 0 ? ecm.QuietId : ecm.MessageId, 0x08);
}
Frame ResumeRequestFrame(const decode::EcmProfile& ecm) {
  return ModeFrame(ecm.QuietId != 0 ? ecm.QuietId : ecm.MessageId, 0x09);
}

int ChecksumOfSum(long sum) {
  // The + 1 turns a remainder of 255 into -1: sum 255 gives 257, wrapped to 1; sum 256 gives 256,
  // wrapped to 0.
  const long whole = static_cast<long>(std::floor(static_cast<double>(sum + 1) / 256));
  const long reduced = sum - 256 * whole;  // -1 .. 254
  long expected = 256 - reduced;
  if (expected > 255) expected -= 256;
  return static_cast<int>(expected);
}

int Checksum(std::span<const std::uint8_t> bytes) {
  long sum = 0;
  for (std::uint8_t b : bytes) sum += b;
  return ChecksumOfSum(sum);
}

std::string HexText(long value) {
  char text[24];
  // A negative value comes out as its unsigned two's complement digits.
  std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(value));
  return text;
}

}  // namespace gmecm::link
