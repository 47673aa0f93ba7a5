#pragma once
// The ECM profiles: what the program knows about each ECM type, one constant row per type,
// and the one rule that turns the EcmType setting into a row. Every per-type decision of
// the program (request frame, form file, formulas, texts, bit page, memory dump) reads
// the profile; nothing else compares EcmType with a type number.
//
// The rule: the setting is single precision; it is rounded to the nearest whole number,
// halves to even (2.4 and 2.5 are 2, 2.6 is 3, 0.5 is 0). 1, 2 and 3 name ECM 165, ECM 730
// and '93 LT1; 0 means that no settings are stored yet; anything else (4, -1, NaN, an
// infinity) is an ECM type the program does not know, and has no profile.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/settings.hpp"
#include "decode/bit_table.hpp"
#include "decode/value_table.hpp"

namespace gmecm::decode {

// The ECM types, numbered as the EcmType setting; kNone while no settings are stored.
enum class EcmType : int { kNone = 0, kEcm165 = 1, kEcm730 = 2, kLt1 = 3 };

// One ECM type's formulas (decode/convert.hpp): the computed values 64..88 but the
// horsepower (85) from the raw bytes in slots 1..63 and the bit table.
using ConversionFormulas = void (*)(ValueSlots& values, const BitGrid& bits,
                                    const config::Settings& settings);

// Which value labels the settings' units are appended to (logging::AppendUnitSuffixes):
// "F" or "C" to the temperatures, "MPH" or "Km/Hr" to the vehicle speed.
struct UnitSuffixRule {
  std::span<const int> TemperatureLabels;
  int SpeedLabel = 0;
};

// One bit of a malfunction flag byte: GM's code number and description, or, for a bit that
// is not used, code 0 and no description.
struct MalfunctionCode {
  int Code = 0;
  std::string_view Description;
  bool Used() const { return Code != 0; }
};

// A malfunction flag byte of the data pack and the code of each bit (bit 0 = value 1).
struct MalfunctionByte {
  int Byte = 0;           // data pack byte number: 3 for MALFFLG1
  std::string_view Name;  // "MALFFLG1"
  std::array<MalfunctionCode, 8> Bits{};
};

// Where a type's fuel trims are in the value table, for the cell statistics
// (decode/cell_statistics): per bank the block learn (BLM) and integrator (INT) slots, in
// counts with 128 for no correction; the block learn cell; the load of the speed-by-load
// grid and its rows; the learn-enable bit. Slots 1..63 are raw bytes, which only Full logs
// and live packs hold: `BriefIntegrator` is the INT to take without them, and the learn
// bit is then unknown.
struct TrimBank {
  std::string_view Name;  // "" for a type with one bank; "Left", "Right"
  int BlockLearn = 0;
  int Integrator = 0;
  int BriefIntegrator = 0;
};

struct FuelTrimRule {
  std::array<TrimBank, 2> Banks{};
  int BankCount = 1;
  int CellValue = 0;          // BLMCELL
  int LoadValue = 0;          // MAP kPa or airflow gm/sec
  std::string_view LoadName;  // "MAP kPa", "MAF g/s": the grid's row heading
  float LoadFirst = 0;        // the first row begins here
  float LoadStep = 0;         // each row spans this much
  int LoadRows = 0;
  int LearnByte = 0;  // the raw byte holding the learn-enable bit (1..63)
  int LearnMask = 0;  // its bit
};

struct EcmProfile {
  EcmType Type;
  std::string_view Name;       // "ECM 165": the settings editor
  std::string_view ShortName;  // "165": the status line banner and data log header line 1
  std::string_view FormFileName;
  int StatusByteCount;   // status bytes the form file lists and a Full log records
  int ShownStatusBytes;  // the first this many have a block on the bit status page
  int BitSubpages;       // subpages of the bit status page
  // ALDL mode 1, filled in from the row's dialect: the message ID, the request frame
  // (checksum included), the bytes that come back before the data pack (the echo of the
  // request and the three-byte response header), and the whole reply as read (that, the
  // 63 data bytes and the checksum).
  std::uint8_t MessageId = 0;
  std::span<const std::uint8_t> DataRequest{};
  int EchoCount = 0;
  int ReplyLength = 0;
  // The line carries other modules' frames (chatter) while the ECM is not asked to keep
  // them quiet: ALDL mode 8 quiets them, mode 9 lets them talk again.
  bool BusChatter = false;
  // Where other modules' frames may be on the line, the module that mode 8 and 9 go to
  // (its message ID): the ECM itself on the '93 LT1, the Corvette's CCM (F1) on the ECM
  // 730, whose own data stream has no such modes. On the ECM 730 the link quiets the line
  // only once other modules' frames showed there; 0 where no other module talks (the ECM 165).
  std::uint8_t QuietId = 0;
  float DumpStart;  // the first location the memory dump offers: the EPROM's start
  ConversionFormulas Convert;
  UnitSuffixRule UnitSuffixes;
  std::span<const MalfunctionByte> MalfunctionCodes;  // MALFFLG1-5 in byte order
  // ALDL mode 10, which clears the malfunction codes (checksum included); empty for a type
  // that has no such mode.
  std::span<const std::uint8_t> ClearCodesRequest = {};
  FuelTrimRule FuelTrims{};
};

// The profile the setting names by the rule above; nullptr for 0 and for unknown types.
const EcmProfile* FindEcmProfile(float ecm_type);
// The profile of `type`; nullptr for kNone.
const EcmProfile* ProfileOf(EcmType type);

// True while no settings are stored: the setting rounds to 0 (0.4 too). NaN is not 0 but
// an unknown type.
bool NoEcmTypeStored(float ecm_type);

// Why the setting has no profile, in words: "No ECM type is chosen in the settings" for
// 0, "The ECM type 6 in the settings is not one the program knows" otherwise. The caller
// adds what follows from it.
std::string NoProfileText(float ecm_type);

// The three profiles, in EcmType order.
std::span<const EcmProfile> EcmProfiles();

}  // namespace gmecm::decode
