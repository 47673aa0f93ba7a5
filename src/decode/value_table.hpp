#pragma once
// The value table: 89 single-precision slots. Slot 0 is unused and stays 0, slots 1..63
// hold the raw bytes of the last data pack (0..255), slots 64..88 the values computed from
// them by ConvertDataPack.

#include <array>

#include "util/one_based.hpp"

namespace gmecm::decode {

// The highest slot of the value table (the program's ValueCount).
inline constexpr int kValueCount = 88;
inline constexpr int kRawByteCount = 63;        // raw data pack bytes, slots 1..63
inline constexpr int kFirstComputedValue = 64;  // computed values, slots 64..88
inline constexpr int kComputedValueCount = kValueCount - kFirstComputedValue + 1;  // 25

using ValueSlots = std::array<float, kValueCount + 1>;

// Slot `slot` of `table`, or 0 for an index outside 0..88 (a form file may name anything).
inline float SlotOrZero(const ValueSlots& table, int slot) {
  return slot >= 0 && slot <= kValueCount ? util::At(table, slot) : 0.0f;
}

}  // namespace gmecm::decode
