#pragma once
// Data packs for the link tests: made-up packs, their text for the virtual ECM, the
// checksum the exchange shows for them, and the raw bytes an exchange left in the value
// table.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "decode/value_table.hpp"
#include "link/frame.hpp"

namespace gmecm::test {

using Bytes = std::vector<std::uint8_t>;

// A data pack whose bytes all differ from their neighbours.
inline Bytes TestPack(int seed) {
  Bytes pack(63);
  for (int i = 0; i < 63; ++i)
    pack[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i + 1) * 37 + seed * 11);
  return pack;
}

inline std::string Hex(const Bytes& bytes) {
  std::string out;
  char buf[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

// The received checksum of a pack's reply, as the exchange shows it.
inline std::string PackChecksum(std::uint8_t id, const Bytes& pack) {
  long sum = id + 0x95 + 0x01;
  for (std::uint8_t b : pack) sum += b;
  return link::HexText((256 - sum % 256) % 256);
}

// Slots 1..63 of the value table as bytes.
inline Bytes RawBytes(const decode::ValueSlots& values) {
  Bytes raw;
  for (int n = 1; n <= 63; ++n)
    raw.push_back(static_cast<std::uint8_t>(values[static_cast<std::size_t>(n)]));
  return raw;
}

}  // namespace gmecm::test
