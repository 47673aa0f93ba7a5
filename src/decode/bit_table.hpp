#pragma once
// The bit table: the eight bits of up to 20 status bytes, as 0 or 1. Column k (1..20) is
// entry k of the form file's StatusBytes, which names the value-table slot carrying that
// status byte; row j (1..8) is bit j - 1 (row 1 the bit of value 1, row 8 that of 128).

#include <array>
#include <span>

#include "decode/value_table.hpp"

namespace gmecm::decode {

inline constexpr int kBitRows = 8;
inline constexpr int kStatusByteColumns = 20;

struct BitGrid {
  std::array<float, kBitRows * kStatusByteColumns> bits{};

  // Row 1..8, column 1..20.
  float At(int row, int column) const { return bits[Index(row, column)]; }
  float& At(int row, int column) { return bits[Index(row, column)]; }

 private:
  static unsigned Index(int row, int column) {
    return static_cast<unsigned>((column - 1) * kBitRows + (row - 1));
  }
};

// Fills all 20 columns of `bits` from `values`. status_bytes[k - 1] is the slot that column k
// expands; a column without an entry, or whose entry is 0 or outside the table, is all 0.
// Each slot is split by testing the weights 128, 64, ..., 1 against what remains of it, so a
// raw byte gives its plain binary expansion.
void BuildBitTable(const ValueSlots& values, std::span<const int> status_bytes, BitGrid& bits);

}  // namespace gmecm::decode
