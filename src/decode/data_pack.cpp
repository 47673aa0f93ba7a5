/*
 * Decodes one pack in two ordered steps: the bit table comes first because the conversion formulas
 * read the closed-loop flag from it.
 */
#include "decode/data_pack.hpp"

#include "decode/bit_table.hpp"
#include "decode/convert.hpp"

namespace gmecm::decode {

void DecodeDataPack(DecodeState& state, std::span<const int> status_bytes,
                    const config::Settings& settings, float pace_clock,
                    const HorsepowerConstants& constants) {
  BuildBitTable(state.ValueTable, status_bytes, state.BitTable);
  ConvertDataPack(state, settings, pace_clock, constants);
}

}  // namespace gmecm::decode
