#pragma once
// ALDL frames: the requests each ECM type understands and the checksum that ends every
// frame. A frame is a message ID, a length byte (0x55 plus the bytes between it and the
// checksum), a mode, the mode's bytes and a checksum that brings the sum of the whole
// frame to 0 modulo 256.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gmecm::link {

using Frame = std::vector<std::uint8_t>;

// EcmType 2 (ECM 730) and 3 ('93 LT1) speak with ID 0xF4; any other value is taken as
// ECM 165 (ID 0x80).
bool SpeaksF4(float ecm_type);
std::uint8_t MessageId(float ecm_type);

// The mode-1 request (send the data pack): 80 56 01 29 for ECM 165, F4 57 01 00 B4 for
// ECM 730 and '93 LT1.
Frame DataRequestFrame(float ecm_type);

// How many bytes come back before the data pack: the echo of the request and the
// three-byte response header (7 for ECM 165, 8 for ECM 730 and '93 LT1).
int EchoCount(float ecm_type);

// The mode-3 request for the eight locations base .. base + 7, each as its high byte
// (whole part of location / 256) and low byte, then the checksum. Bytes above 255 (a
// location beyond 65535) are cut to their low eight bits.
Frame MemoryRequestFrame(float ecm_type, long base);

// The checksum for bytes adding up to `sum`: (256 - sum mod 256) mod 256, worked out the
// way the program always has: reduce to -1..254, take 256 minus that, and wrap 256 and
// above back by 256.
int ChecksumOfSum(long sum);
int Checksum(std::span<const std::uint8_t> bytes);

// Upper-case hexadecimal without leading zeros: 0x0A is "A", 0 is "0".
std::string HexText(long value);

}  // namespace gmecm::link
