#pragma once
// What the data decoding keeps for the whole run: the value table, the bit table, the
// speed history of the calculated horsepower, and the good data pack the computed values
// stand for. The program object holds one.

#include <array>

#include "decode/bit_table.hpp"
#include "decode/ecm_profile.hpp"
#include "decode/horsepower.hpp"
#include "decode/value_table.hpp"

namespace gmecm::decode {

// The raw bytes 1..63 of a data pack, at 0..62.
using RawPack = std::array<float, kRawByteCount>;

struct DecodeState {
  ValueSlots ValueTable{};
  BitGrid BitTable;
  SpeedSamples SpeedHistory{};
  // The good data pack that the computed values (64..88) and the bit table were converted
  // from: the profile whose formulas converted it, and its raw bytes (1..63 at 0..62), which
  // stay when a failed exchange writes over slots 1..63. No profile before the first good
  // pack, or once the ECM type is not the pack's any more: the computed slots then hold
  // no pack's values, and no page, log or plot takes them.
  const EcmProfile* PackProfile = nullptr;
  RawPack PackBytes{};
  // False while the values stand for a pack whose raw bytes nobody has: the computed values
  // of a Brief data log replayed (TakeLoggedValues). Its bytes and bits are then unknown.
  bool PackBytesKnown = true;
};

// Whether the computed values and the bit table are those of a good data pack.
inline bool HoldsGoodPack(const DecodeState& state) {
  return state.PackProfile != nullptr;
}

// The raw bytes of that pack (what a failed exchange left in slots 1..63 aside), or nullptr
// without one.
inline const RawPack* GoodPackBytes(const DecodeState& state) {
  return HoldsGoodPack(state) && state.PackBytesKnown ? &state.PackBytes : nullptr;
}

// Whether the values stand for a pack whose raw bytes (and so bits) are not known: a
// Brief log's record replayed. The raw and bit pages say so instead of showing blanks.
inline bool PackBytesUnknown(const DecodeState& state) {
  return HoldsGoodPack(state) && !state.PackBytesKnown;
}

}  // namespace gmecm::decode
