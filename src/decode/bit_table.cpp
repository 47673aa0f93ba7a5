/*
 * Splits status bytes into single bits for the bit table by subtracting binary weights from each
 * slot's value.
 */
#include "decode/bit_table.hpp"

#include <cstddef>

namespace gmecm::decode {

void BuildBitTable(const ValueSlots& values, std::span<const int> status_bytes, BitGrid& bits) {
  for (int k = 1; k <= kStatusByteColumns; ++k) {
    const auto entry = static_cast<std::size_t>(k - 1);
    float x = entry < status_bytes.size() ? SlotOrZero(values, status_bytes[entry]) : 0.0f;
    float weight = 128;
    for (int p = 1; p <= kBitRows; ++p, weight /= 2) {
      float bit = 0;
      // A value of 130 takes 128, keeps 2, and so sets rows 8 and 2.
      if (weight <= x) {
        bit = 1;
        x -= weight;
      }
      bits.At(kBitRows + 1 - p, k) = bit;
    }
  }
}

}  // namespace gmecm::decode
