#pragma once
// One good data pack decoded: the bit table split from the pack's status bytes, then the
// computed values 64..88 (decode/convert.hpp), as the acquisition cycle does after every
// good pack and LoadFormsAndOpenLog once after reading the settings.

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

}  // namespace gmecm::decode
