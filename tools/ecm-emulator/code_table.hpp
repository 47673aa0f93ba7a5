#pragma once
// The malfunction codes this virtual ECM can set: for each ECM type, its five malfunction
// flag bytes (data bytes 3-7) bit by bit, bit 0 (value 1) first, each bit with the code it
// stands for and a few words on the fault, or no code for a bit the ECM leaves unused.
//
// The emulator keeps this table of its own, written from GM's data stream documents (ECM
// 165: A028, ECM 730: A100, '93 LT1: A172) apart from the program's, so that a test of the
// program against the emulator holds the program's table against a second reading of GM's
// rather than against itself. tests/link/emulator_code_table_test holds this one against
// GM's lines.

#include <array>
#include <cstddef>
#include <string_view>

#include "options.hpp"

namespace ecm_emulator {

struct CodeBit {
  int code = 0;  // 0: the bit carries no code
  std::string_view words;
};

inline constexpr int kFirstFlagByte = 3;  // data byte of the first flag byte
inline constexpr std::size_t kFlagBytes = 5;
using FlagBytes = std::array<std::array<CodeBit, 8>, kFlagBytes>;

struct CodeTable {
  std::string_view ecm_name;
  FlagBytes bytes;
};

// clang-format off
inline constexpr CodeTable kCodes165 = {"ECM 165", {{
    {{{23, "air temperature sensor open"}, {22, "throttle sensor reads low"},
      {21, "throttle sensor reads high"}, {}, {15, "coolant sensor reads low"},
      {14, "coolant sensor reads high"}, {13, "oxygen sensor"}, {12, "no reference pulses"}}},
    {{{}, {34, "air flow sensor reads low"}, {33, "air flow sensor reads high"},
      {32, "EGR system"}, {}, {}, {25, "air temperature sensor reads high"},
      {24, "no vehicle speed signal"}}},
    {{{51, "PROM fault"}, {46, "anti-theft (VATS) fault"}, {45, "oxygen sensor stays rich"},
      {44, "oxygen sensor stays lean"}, {43, "knock control (ESC) fault"},
      {42, "spark timing (EST) fault"}, {41, "cylinder select fault"},
      {36, "air flow sensor burn-off"}}},
    {{{}, {}, {}, {}, {}, {54, "fuel pump voltage"}, {53, "system voltage too high"},
      {52, "CALPAK missing"}}},
    {{{}, {}, {}, {}, {}, {}, {}, {}}},
}}};

inline constexpr CodeTable kCodes730 = {"ECM 730", {{
    {{{23, "air temperature sensor reads low"}, {22, "throttle sensor reads low"},
      {21, "throttle sensor reads high"}, {}, {15, "coolant sensor reads low"},
      {14, "coolant sensor reads high"}, {13, "oxygen sensor"}, {12, "no reference pulses"}}},
    {{{}, {34, "pressure (MAP) sensor reads low"}, {33, "pressure (MAP) sensor reads high"},
      {32, "EGR system"}, {}, {}, {25, "air temperature sensor reads high"},
      {24, "no vehicle speed signal"}}},
    {{{51, "PROM fault"}, {46, "anti-theft (VATS) fault"}, {45, "oxygen sensor stays rich"},
      {44, "oxygen sensor stays lean"}, {43, "knock control (ESC) fault"},
      {42, "spark timing (EST) fault"}, {41, "cylinder select fault"}, {}}},
    {{{}, {62, "oil temperature sensor reads high"}, {}, {}, {}, {54, "fuel pump voltage"},
      {53, "system voltage too high"}, {52, "oil temperature sensor reads low"}}},
    {{{}, {}, {}, {}, {}, {}, {}, {}}},
}}};

inline constexpr CodeTable kCodesLt1 = {"'93 LT1", {{
    {{{23, "air temperature sensor reads low"}, {22, "throttle sensor reads low"},
      {21, "throttle sensor reads high"}, {16, "low resolution pulses fail"},
      {15, "coolant sensor reads low"}, {14, "coolant sensor reads high"},
      {13, "left oxygen sensor"}, {12, "no reference pulses"}}},
    {{{34, "pressure (MAP) sensor reads low"}, {33, "pressure (MAP) sensor reads high"},
      {32, "EGR system"}, {28, "quad driver module"}, {27, "quad driver module"},
      {26, "quad driver module"}, {25, "air temperature sensor reads high"},
      {24, "no vehicle speed signal"}}},
    {{{51, "PROM fault"}, {46, "fuel enable (anti-theft) fault"},
      {45, "left oxygen sensor stays rich"}, {44, "left oxygen sensor stays lean"},
      {43, "knock control (ESC) fault"}, {42, "spark timing (EST) grounded"},
      {41, "spark timing (EST) open"}, {36, "high resolution pulses fail"}}},
    {{{63, "right oxygen sensor"}, {62, "oil temperature sensor reads high"},
      {61, "A/C compressor fault"}, {}, {55, "fuel mixture too lean"}, {},
      {53, "system voltage fault"}, {52, "oil temperature sensor reads low"}}},
    {{{72, "gear switch"}, {71, "A/C evaporator temperature sensor"},
      {69, "A/C clutch circuit open"}, {68, "A/C relay shorted"},
      {67, "A/C pressure sensor degraded"}, {66, "A/C pressure sensor open or shorted"},
      {65, "right oxygen sensor stays rich"}, {64, "right oxygen sensor stays lean"}}},
}}};
// clang-format on

constexpr const CodeTable& CodeTableOf(EcmKind ecm) {
  switch (ecm) {
    case EcmKind::k165:
      return kCodes165;
    case EcmKind::k730:
      return kCodes730;
    case EcmKind::kLt1:
      return kCodesLt1;
  }
  return kCodes730;
}

}  // namespace ecm_emulator
