/*
 * Turns a pack's raw bytes into displayed values, and recomputes them from the kept bytes when
 * settings change, without adding a speed sample.
 */
#include "decode/data_pack.hpp"

#include "decode/bit_table.hpp"
#include "decode/convert.hpp"
#include "decode/ecm_profile.hpp"
#include "util/one_based.hpp"

namespace gmecm::decode {

void DecodeDataPack(DecodeState& state, std::span<const int> status_bytes,
                    const config::Settings& settings, float pace_clock,
                    const HorsepowerConstants& constants) {
  // Must come first: the closed-loop value is read from the bit table.
  BuildBitTable(state.ValueTable, status_bytes, state.BitTable);
  ConvertDataPack(state, settings, pace_clock, constants);
}

void DecodeDataPackAgain(DecodeState& state, std::span<const int> status_bytes,
                         const config::Settings& settings) {
  const EcmProfile* ecm = FindEcmProfile(settings.EcmType);
  if (state.PackProfile == nullptr || ecm != state.PackProfile) {
    // Changing the ECM type back does not revive the pack; only a new one sets the profile.
    state.PackProfile = nullptr;
    return;
  }
  if (!state.PackBytesKnown) return;
  // Works on a copy so the raw slots in the state stay as they are.
  ValueSlots values = state.ValueTable;
  for (int slot = 1; slot <= kRawByteCount; ++slot)
    util::At(values, slot) = state.PackBytes[static_cast<std::size_t>(slot - 1)];
  BuildBitTable(values, status_bytes, state.BitTable);
  ecm->Convert(values, state.BitTable, settings);
  // Horsepower comes from the speed history, not from Convert.
  for (int slot = kFirstComputedValue; slot <= kValueCount; ++slot)
    if (slot != kHorsepowerValue) util::At(state.ValueTable, slot) = util::At(values, slot);
}

void TakeLoggedValues(DecodeState& state, const EcmProfile& ecm) {
  state.PackProfile = &ecm;
  state.PackBytesKnown = false;
}

}  // namespace gmecm::decode
