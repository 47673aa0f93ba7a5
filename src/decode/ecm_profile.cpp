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

constexpr int kHeaderLength = 3;  // ID, length, mode
constexpr int kPackAndChecksum = kRawByteCount + 1;

constexpr int kTemperatures[] = {69, 70};
constexpr int kTemperatures730[] = {69, 70, 79};  // MAT A/D count, shown as a temperature
constexpr int kVehicleSpeedLabel = 67;

constexpr int EchoCountOf(std::span<const std::uint8_t> request) {
  return static_cast<int>(request.size()) + kHeaderLength;
}
constexpr int ReplyLengthOf(std::span<const std::uint8_t> request) {
  return EchoCountOf(request) + kPackAndChecksum;
}

constexpr EcmProfile kProfiles[] = {
    {.Type = EcmType::kEcm165,
     .Name = "ECM 165",
     .ShortName = "165",
     .FormFileName = "165form.dat",
     .StatusByteCount = 16,
     .ShownStatusBytes = 15,  // the 16th (NV mode word 3, 1989 only) is logged, not shown
     .BitSubpages = 4,
     .MessageId = 0x80,
     .DataRequest = kRequest165,
     .EchoCount = EchoCountOf(kRequest165),
     .ReplyLength = ReplyLengthOf(kRequest165),
     .BusChatter = false,
     .DumpStart = 49152,  // 0xC000
     .Convert = Convert165,
     .UnitSuffixes = {kTemperatures, kVehicleSpeedLabel},
     .MalfunctionCodes = kMalfunctionCodes165},
    {.Type = EcmType::kEcm730,
     .Name = "ECM 730",
     .ShortName = "730",
     .FormFileName = "730form.dat",
     .StatusByteCount = 20,
     .ShownStatusBytes = 20,
     .BitSubpages = 5,
     .MessageId = 0xF4,
     .DataRequest = kRequestF4,
     .EchoCount = EchoCountOf(kRequestF4),
     .ReplyLength = ReplyLengthOf(kRequestF4),
     .BusChatter = false,
     .DumpStart = 32768,  // 0x8000
     .Convert = Convert730,
     .UnitSuffixes = {kTemperatures730, kVehicleSpeedLabel},
     .MalfunctionCodes = kMalfunctionCodes730},
    {.Type = EcmType::kLt1,
     .Name = "'93 LT1",
     .ShortName = "LT1",
     .FormFileName = "LT1form.dat",
     .StatusByteCount = 19,
     .ShownStatusBytes = 19,  // the last subpage's fourth block stays empty
     .BitSubpages = 5,
     .MessageId = 0xF4,
     .DataRequest = kRequestF4,
     .EchoCount = EchoCountOf(kRequestF4),
     .ReplyLength = ReplyLengthOf(kRequestF4),
     .BusChatter = true,
     .DumpStart = 32768,  // 0x8000
     .Convert = ConvertLT1,
     .UnitSuffixes = {kTemperatures, kVehicleSpeedLabel},
     .MalfunctionCodes = kMalfunctionCodesLt1},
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
