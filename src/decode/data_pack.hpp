#pragma once
// One good data pack decoded: the bit table split from the pack's status bytes, then the
// computed values 64..88 (decode/convert.hpp), as the acquisition cycle does after every
// good pack. LoadFormsAndOpenLog, after reading the settings, decodes that same pack again
// with them (the units), from the pack's own bytes: it takes no new speed sample, and before
// the first good pack there is nothing to decode.

#include <span>

#include "config/settings.hpp"
#include "decode/horsepower.hpp"
#include "decode/state.hpp"

namespace gmecm::decode {

// `status_bytes[k - 1]` is the slot that bit table column k expands (the form file's
// StatusBytes 1..20); the other arguments are ConvertDataPack's.
void DecodeDataPack(DecodeState& state, std::span<const int> status_bytes,
                    const config::Settings& settings, float pace_clock,
                    const HorsepowerConstants& constants);

// The good pack the values stand for (DecodeState::PackBytes), whatever slots 1..63 hold
// since, decoded again with `settings`: the bit table and every computed value but the
// horsepower, which stays with the speed history. Nothing without a good pack; when the ECM
// type is no longer the pack's, nothing either, and the values stand for no pack. Values
// without their bytes (TakeLoggedValues) are not converted again: they stay as logged.
void DecodeDataPackAgain(DecodeState& state, std::span<const int> status_bytes,
                         const config::Settings& settings);

// A pack known by its computed values alone (a Brief data log's record replayed): slots
// 64..88 of the value table hold them already, and they stand for a pack of `ecm` whose raw
// bytes and bits nobody has (PackBytesUnknown). Nothing is converted, no speed sample taken.
void TakeLoggedValues(DecodeState& state, const EcmProfile& ecm);

}  // namespace gmecm::decode
