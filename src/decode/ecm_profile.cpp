#include "decode/ecm_profile.hpp"

#include <cmath>

#include "decode/convert.hpp"
#include "decode/malfunction_codes.hpp"
#include "uikit/number_text.hpp"
#include "uikit/text.hpp"

namespace gmecm::decode {
namespace {

// Mode 1, send the data pack: ID, length (0x55 plus the bytes up to the checksum), mode,
// on the ECM 730 and '93 LT1 the message number 0, and the checksum.
constexpr std::uint8_t kRequest165[] = {0x80, 0x56, 0x01, 0x29};
constexpr std::uint8_t kRequestF4[] = {0xF4, 0x57, 0x01, 0x00, 0xB4};
// Mode 10, clear the malfunction codes: ID, length, mode 0x0A and the checksum. The ECM
// 165's data stream (A028) has no such mode.
constexpr std::uint8_t kClearCodesF4[] = {0xF4, 0x56, 0x0A, 0xAC};

constexpr int kHeaderLength = 3;  // ID, length, mode
constexpr int kPackAndChecksum = kRawByteCount + 1;

constexpr int kTemperatures[] = {kAirTempValue, kCoolantTempValue};
constexpr int kTemperatures730[] = {kAirTempValue, kCoolantTempValue, ecm730::kAirTempCountValue};

constexpr int EchoCountOf(std::span<const std::uint8_t> request) {
  return static_cast<int>(request.size()) + kHeaderLength;
}
constexpr int ReplyLengthOf(std::span<const std::uint8_t> request) {
  return EchoCountOf(request) + kPackAndChecksum;
}

// What an ECM's side of the line speaks: its message ID, the mode-1 request and the
// mode-10 request (none on the 0x80 line). The ECM 730 and the '93 LT1 speak the same; a
// row names its dialect and the rest follows.
struct Dialect {
  std::uint8_t MessageId;
  std::span<const std::uint8_t> DataRequest;
  std::span<const std::uint8_t> ClearCodesRequest;
};
constexpr Dialect kDialect80 = {0x80, kRequest165, {}};
constexpr Dialect kDialectF4 = {0xF4, kRequestF4, kClearCodesF4};

constexpr EcmProfile Speaking(const Dialect& dialect, EcmProfile row) {
  row.MessageId = dialect.MessageId;
  row.DataRequest = dialect.DataRequest;
  row.EchoCount = EchoCountOf(dialect.DataRequest);
  row.ReplyLength = ReplyLengthOf(dialect.DataRequest);
  row.ClearCodesRequest = dialect.ClearCodesRequest;
  return row;
}

// The fuel trims. The TPI ECMs keep BLM in byte 20, the cell in 21, INT in 22 and the
// learn-enable bit as bit 1 of MWFA1 (byte 63); the 165 meters air (MAF, gm/sec), the 730
// measures MAP. The '93 LT1 learns per bank (LBLM, RBLM; LINT and RINT in bytes 36 and 37,
// their average in value 79) over one cell number, and keeps the learn bit in MWFA1, byte
// 19, bit 1.
constexpr TrimBank kTpiBank = {.Name = "",
                               .BlockLearn = tpi::kBlockLearnValue,
                               .Integrator = tpi::kIntegratorValue,
                               .BriefIntegrator = tpi::kIntegratorValue};
constexpr FuelTrimRule kTrims165 = {.Banks = {kTpiBank},
                                    .CellValue = tpi::kBlmCellValue,
                                    .LoadValue = ecm165::kMassAirFlowValue,
                                    .LoadName = "MAF g/s",
                                    .LoadFirst = 0,
                                    .LoadStep = 10,
                                    .LoadRows = 9,
                                    .LearnByte = 63,
                                    .LearnMask = 2};
constexpr FuelTrimRule kTrims730 = {.Banks = {kTpiBank},
                                    .CellValue = tpi::kBlmCellValue,
                                    .LoadValue = ecm730::kManifoldPressureValue,
                                    .LoadName = "MAP kPa",
                                    .LoadFirst = 20,
                                    .LoadStep = 10,
                                    .LoadRows = 9,
                                    .LearnByte = 63,
                                    .LearnMask = 2};
constexpr FuelTrimRule kTrimsLt1 = {
    .Banks = {TrimBank{.Name = "Left",
                       .BlockLearn = lt1::kLeftBlockLearnValue,
                       .Integrator = 36,
                       .BriefIntegrator = lt1::kAverageIntegratorValue},
              TrimBank{.Name = "Right",
                       .BlockLearn = lt1::kRightBlockLearnValue,
                       .Integrator = 37,
                       .BriefIntegrator = lt1::kAverageIntegratorValue}},
    .BankCount = 2,
    .CellValue = lt1::kBlmCellValue,
    .LoadValue = lt1::kManifoldPressureValue,
    .LoadName = "MAP kPa",
    .LoadFirst = 20,
    .LoadStep = 10,
    .LoadRows = 9,
    .LearnByte = 19,
    .LearnMask = 2};

constexpr EcmProfile kProfiles[] = {
    Speaking(kDialect80,
             {.Type = EcmType::kEcm165,
              .Name = "ECM 165",
              .ShortName = "165",
              .FormFileName = "165form.dat",
              .StatusByteCount = 16,
              .ShownStatusBytes = 15,  // the 16th (NV mode word 3, 1989 only) is logged, not shown
              .BitSubpages = 4,
              .DumpStart = 49152,  // 0xC000
              .Convert = Convert165,
              .UnitSuffixes = {kTemperatures, kVehicleSpeedValue},
              .MalfunctionCodes = kMalfunctionCodes165,
              .FuelTrims = kTrims165}),
    Speaking(kDialectF4, {.Type = EcmType::kEcm730,
                          .Name = "ECM 730",
                          .ShortName = "730",
                          .FormFileName = "730form.dat",
                          .StatusByteCount = 20,
                          .ShownStatusBytes = 20,
                          .BitSubpages = 5,
                          .QuietId = 0xF1,     // the Corvette's CCM
                          .DumpStart = 32768,  // 0x8000
                          .Convert = Convert730,
                          .UnitSuffixes = {kTemperatures730, kVehicleSpeedValue},
                          .MalfunctionCodes = kMalfunctionCodes730,
                          .FuelTrims = kTrims730}),
    Speaking(kDialectF4, {.Type = EcmType::kLt1,
                          .Name = "'93 LT1",
                          .ShortName = "LT1",
                          .FormFileName = "LT1form.dat",
                          .StatusByteCount = 19,
                          .ShownStatusBytes = 19,  // the last subpage's fourth block stays empty
                          .BitSubpages = 5,
                          .BusChatter = true,
                          .QuietId = 0xF4,
                          .DumpStart = 32768,  // 0x8000
                          .Convert = ConvertLT1,
                          .UnitSuffixes = {kTemperatures, kVehicleSpeedValue},
                          .MalfunctionCodes = kMalfunctionCodesLt1,
                          .FuelTrims = kTrimsLt1}),
};

// The whole number the setting stands for; -1 (no type) for NaN and the infinities, which
// RoundToInt would make 0 or clamp.
int TypeNumber(float ecm_type) {
  return std::isfinite(ecm_type) ? uikit::RoundToInt(ecm_type) : -1;
}

}  // namespace

const EcmProfile* FindEcmProfile(float ecm_type) {
  const int number = TypeNumber(ecm_type);
  for (const EcmProfile& profile : kProfiles)
    if (static_cast<int>(profile.Type) == number) return &profile;
  return nullptr;
}

const EcmProfile* ProfileOf(EcmType type) {
  for (const EcmProfile& profile : kProfiles)
    if (profile.Type == type) return &profile;
  return nullptr;
}

bool NoEcmTypeStored(float ecm_type) {
  return TypeNumber(ecm_type) == static_cast<int>(EcmType::kNone);
}

std::string NoProfileText(float ecm_type) {
  if (NoEcmTypeStored(ecm_type)) return "No ECM type is chosen in the settings";
  return "The ECM type " + uikit::LTrim(uikit::NumberText(ecm_type)) +
         " in the settings is not one the program knows";
}

std::span<const EcmProfile> EcmProfiles() {
  return kProfiles;
}

}  // namespace gmecm::decode
