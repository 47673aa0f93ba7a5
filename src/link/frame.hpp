#pragma once
// ALDL frames: the memory request and the checksum that ends every frame (each ECM type's
// mode-1 request is in its profile, decode/ecm_profile.hpp). A frame is a message ID, a
// length byte (0x55 plus the bytes between it and the checksum), a mode, the mode's bytes
// and a checksum that brings the sum of the whole frame to 0 modulo 256.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "decode/ecm_profile.hpp"

namespace gmecm::link {

using Frame = std::vector<std::uint8_t>;

// The mode-3 request to the ECM of profile `ecm` (its message ID) for the eight locations
// base .. base + 7, each as its high byte (whole part of location / 256) and low byte, then
// the checksum. Bytes above 255 (a location beyond 65535) are cut to their low eight bits.
Frame MemoryRequestFrame(const decode::EcmProfile& ecm, long base);

// ALDL mode 8 (the other modules on the line keep quiet) and mode 9 (they may talk again)
// to the module the profile's QuietId names (the ECM where it names none): ID, length
// byte 0x56, mode, checksum (F4 56 08 AE on the '93 LT1, F1 56 08 B1 on the ECM 730).
Frame QuietRequestFrame(const decode::EcmProfile& ecm);
Frame ResumeRequestFrame(const decode::EcmProfile& ecm);

// The checksum for bytes adding up to `sum`: (256 - sum mod 256) mod 256, worked out the
// way the program always has: reduce to -1..254, take 256 minus that, and wrap 256 and
// above back by 256.
int ChecksumOfSum(long sum);
int Checksum(std::span<const std::uint8_t> bytes);

// Upper-case hexadecimal without leading zeros: 0x0A is "A", 0 is "0".
std::string HexText(long value);

}  // namespace gmecm::link
