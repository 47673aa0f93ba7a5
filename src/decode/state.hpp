#pragma once
// What the data decoding keeps for the whole run: the value table, the bit table and the
// speed history of the calculated horsepower. The program object holds one.

#include "decode/bit_table.hpp"
#include "decode/horsepower.hpp"
#include "decode/value_table.hpp"

namespace gmecm::decode {

struct DecodeState {
  ValueSlots ValueTable{};
  BitGrid BitTable;
  SpeedSamples SpeedHistory{};
};

}  // namespace gmecm::decode
