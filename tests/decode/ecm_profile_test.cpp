/*
 * Checks the ECM profile table against values written out here as literals. The first tests cover
 * how a float setting picks a row or none, the wording when there is none, and the arithmetic that
 * ties a row's request, byte counts and bit pages together. The malfunction tests then compare
 * each flag bit with the kGmWords table and the flag byte names with the form files. Rows and
 * words are paired by position, so the order of both tables matters.
 */
#include "decode/ecm_profile.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "link/frame.hpp"
#include "logging/forms.hpp"

namespace gmecm::decode {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Bytes = std::vector<std::uint8_t>;

struct Expected {
  EcmType type;
  Bytes request;
  std::string_view banner, form_file;
  float dump_start;
};
const Expected k165 = {EcmType::kEcm165, {0x80, 0x56, 0x01, 0x29}, "165", "165form.dat", 0xC000};
const Expected k730 = {
    EcmType::kEcm730, {0xF4, 0x57, 0x01, 0x00, 0xB4}, "730", "730form.dat", 0x8000};
// Shares its request and dump start with k730, so only the type, banner and form file show that
// the right one of these two rows was found.
const Expected kLt1 = {EcmType::kLt1, {0xF4, 0x57, 0x01, 0x00, 0xB4}, "LT1", "LT1form.dat", 0x8000};

// A setting is rounded before it is matched: 1.5 goes up to 2 and 2.5 down to 2, both the 730,
// while 3.5 goes to 4 and names nothing. Whatever rounds to 0, -0.4 included, counts as nothing
// stored; other values without a profile, NaN and the infinities among them, do not.
TEST(EcmProfile, TheSettingIsRoundedHalvesToEvenAndOnlyOneToThreeNameAType) {
  struct Case {
    float setting;
    // Empty when FindEcmProfile must return null.
    std::optional<Expected> profile;
    bool none_stored;  // counts as "no settings stored yet"
  };
  const Case cases[] = {
      {0, std::nullopt, true},
      {0.4f, std::nullopt, true},
      {-0.4f, std::nullopt, true},
      {0.5f, std::nullopt, true},  // half to even: 0
      {1, k165, false},
      {1.5f, k730, false},
      {2, k730, false},
      {2.4f, k730, false},
      {2.5f, k730, false},  // half to even: 2
      {2.6f, kLt1, false},
      {3, kLt1, false},
      {3.5f, std::nullopt, false},
      {4, std::nullopt, false},
      {-1, std::nullopt, false},
      {kNaN, std::nullopt, false},
      {kInf, std::nullopt, false},
      {-kInf, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "EcmType " << c.setting);
    const EcmProfile* ecm = FindEcmProfile(c.setting);
    // Checked before the null case leaves the loop, because a null profile alone does not tell an
    // unset type from an unknown one.
    EXPECT_EQ(NoEcmTypeStored(c.setting), c.none_stored);
    if (!c.profile) {
      EXPECT_EQ(ecm, nullptr);
      continue;
    }
    ASSERT_NE(ecm, nullptr);
    EXPECT_EQ(ecm->Type, c.profile->type);
    // Both sides are compared as vectors, so length and content must match.
    EXPECT_EQ(Bytes(ecm->DataRequest.begin(), ecm->DataRequest.end()), c.profile->request);
    EXPECT_EQ(ecm->ShortName, c.profile->banner);
    EXPECT_EQ(ecm->FormFileName, c.profile->form_file);
    EXPECT_EQ(ecm->DumpStart, c.profile->dump_start);
  }
}

// The text shows the setting as stored, not rounded: -1.5 stays -1.5, and a whole number has no
// decimals.
TEST(EcmProfile, WithoutAProfileTheWordsSayWhy) {
  EXPECT_EQ(NoProfileText(0), "No ECM type is chosen in the settings");
  EXPECT_EQ(NoProfileText(6), "The ECM type 6 in the settings is not one the program knows");
  EXPECT_EQ(NoProfileText(-1.5f), "The ECM type -1.5 in the settings is not one the program knows");
}

TEST(EcmProfile, EachRowHoldsTogether) {
  const std::span<const EcmProfile> profiles = EcmProfiles();
  ASSERT_EQ(profiles.size(), 3u);
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const EcmProfile& ecm = profiles[i];
    SCOPED_TRACE(std::string(ecm.Name));
    // Types count from 1 and rows from 0, so row 0 must hold type 1.
    EXPECT_EQ(static_cast<std::size_t>(ecm.Type), i + 1) << "rows in EcmType order";
    // Addresses are compared: both lookups must hand out the table's own row, not a copy.
    EXPECT_EQ(FindEcmProfile(static_cast<float>(i + 1)), &ecm);
    EXPECT_EQ(ProfileOf(ecm.Type), &ecm);
    // The request: its own ID, a length byte of 0x55 plus the bytes up to the checksum, a
    // mode-1 byte and a checksum that brings the sum to 0.
    ASSERT_GE(ecm.DataRequest.size(), 4u);
    EXPECT_EQ(ecm.DataRequest[0], ecm.MessageId);
    // Four bytes give 0x55 + 4 - 3 = 0x56, five give 0x57.
    EXPECT_EQ(ecm.DataRequest[1], 0x55 + ecm.DataRequest.size() - 3);
    EXPECT_EQ(ecm.DataRequest[2], 0x01);
    // For the 165, 0x80 + 0x56 + 0x01 + 0x29 = 0x100, whose low byte is 0.
    EXPECT_EQ(link::Checksum(ecm.DataRequest), 0);
    // A four-byte request gives an echo count of 7 and a reply length of 71; a five-byte one gives
    // 8 and 72.
    EXPECT_EQ(ecm.EchoCount, static_cast<int>(ecm.DataRequest.size()) + 3);
    EXPECT_EQ(ecm.ReplyLength, ecm.EchoCount + 63 + 1);
    // The bit page: every shown status byte on a subpage, the last subpage not empty.
    EXPECT_LE(ecm.ShownStatusBytes, ecm.StatusByteCount);
    EXPECT_LE(ecm.StatusByteCount, logging::kMaxStatusBytes);
    EXPECT_LE(ecm.ShownStatusBytes, 4 * ecm.BitSubpages);
    // With the check above, this makes BitSubpages the shown bytes divided by four, rounded up:
    // two subpages fit 5 to 8 bytes.
    EXPECT_GT(ecm.ShownStatusBytes, 4 * (ecm.BitSubpages - 1));
    EXPECT_NE(ecm.Convert, nullptr);
    EXPECT_EQ(ecm.UnitSuffixes.SpeedLabel, 67);
    // The full name must end in the three-character short name.
    EXPECT_EQ(ecm.Name.substr(ecm.Name.size() - 3), ecm.ShortName);
  }
}

// --- Malfunction codes -----------------------------------------------------------------------

// GM's malfunction words as the data stream documents list them, bit 0 first: the code
// number and description, or "-" for a bit that is not used (GM: "NOT USED", a bracketed
// code, or no line). ECM 165: A028, whose word 3 misprints its bit numbers (the lines are
// in bit order, as A028's 160-baud list numbers them); ECM 730: A100; '93 LT1: A172.
struct GmWord {
  EcmType type;
  int byte;
  // Indexed by bit number. All eight must be given, since a missing one would be a null pointer,
  // which cannot be compared with a std::string.
  const char* bits[8];
};
// Within one type the rows must follow the order of the profile's MalfunctionCodes. A byte with no
// used bits still needs its row, as byte 7 of the 165 has, or the counts differ.
constexpr GmWord kGmWords[] = {
    {EcmType::kEcm165,
     3,
     {"23 MAT SENSOR OPEN", "22 THROTTLE POSITION LOW", "21 THROTTLE POSITION HIGH", "-",
      "15 COOLANT SENSOR LOW", "14 COOLANT SENSOR HIGH", "13 OXYGEN SENSOR",
      "12 NO REFERENCE PULSES"}},
    {EcmType::kEcm165,
     4,
     {"-", "34 MAF SENSOR LOW", "33 MAF SENSOR HIGH", "32 EGR", "-", "-", "25 MAT SENSOR HI",
      "24 VEHICLE SPEED SENSOR"}},
    {EcmType::kEcm165,
     5,
     {"51 PROM ERROR", "46 VATS FAILED", "45 O2 SENSOR RICH", "44 O2 SENSOR LEAN", "43 ESC FAILURE",
      "42 EST MONITOR ERROR", "41 CYLINDER SELECT", "36 BURNOFF DIAGNOSTICS"}},
    {EcmType::kEcm165,
     6,
     {"-", "-", "-", "-", "-", "54 FUEL PUMP VOLTAGE", "53 OVER VOLTAGE", "52 CAL PACK MISSING"}},
    {EcmType::kEcm165, 7, {"-", "-", "-", "-", "-", "-", "-", "-"}},

    {EcmType::kEcm730,
     3,
     {"23 MAT SENSOR LOW", "22 THROTTLE SENSOR POSITION LOW", "21 THROTTLE SENSOR POSITION HIGH",
      "-", "15 COOLANT SENSOR LOW TEMPERATURE", "14 COOLANT SENSOR HIGH TEMPERATURE",
      "13 OXYGEN SENSOR", "12 NO REFERENCE PULSES"}},
    {EcmType::kEcm730,
     4,
     {"-", "34 MAP SENSOR LOW", "33 MAP SENSOR HIGH", "32 EGR DIAGNOSTIC", "-", "-",
      "25 MAT SENSOR HIGH", "24 VEHICLE SPEED SENSOR"}},
    {EcmType::kEcm730,
     5,
     {"51 PROM ERROR", "46 VATS FAILED", "45 OXYGEN SENSOR RICH", "44 OXYGEN SENSOR LEAN",
      "43 ESC FAILURE", "42 EST MONITOR ERROR", "41 CYLINDER SELECT ERROR", "-"}},
    {EcmType::kEcm730,
     6,
     {"-", "62 OIL TEMPERATURE SENSOR HIGH", "-", "-", "-", "54 FUEL PUMP VOLTAGE",
      "53 OVER VOLTAGE", "52 OIL TEMPERATURE SENSOR LOW"}},
    {EcmType::kEcm730, 7, {"-", "-", "-", "-", "-", "-", "-", "-"}},

    {EcmType::kLt1,
     3,
     {"23 MAT SENSOR LOW", "22 THROTTLE SENSOR POSITION LOW", "21 THROTTLE SENSOR POSITION HIGH",
      "16 LO RES. PULSE FAILURE", "15 COOLANT SENSOR LOW TEMPERATURE",
      "14 COOLANT SENSOR HIGH TEMPERATURE", "13 LEFT OXYGEN SENSOR FAILED",
      "12 NO REFERENCE PULSES"}},
    {EcmType::kLt1,
     4,
     {"34 MAP SENSOR LOW", "33 MAP SENSOR HIGH", "32 EGR DIAGNOSTIC", "28 QDM #3", "27 QDM #3",
      "26 QDM #3", "25 MAT SENSOR HIGH", "24 VEHICLE SPEED SENSOR"}},
    {EcmType::kLt1,
     5,
     {"51 PROM ERROR", "46 FUEL ENABLE FAILURE", "45 LEFT OXYGEN SENSOR RICH",
      "44 LEFT OXYGEN SENSOR LEAN", "43 ESC FAILURE", "42 EST GROUNDED", "41 EST OPEN",
      "36 HI RES. PULSE FAILURE"}},
    {EcmType::kLt1,
     6,
     {"63 RIGHT OXYGEN SENSOR FAILURE", "62 OIL TEMPERATURE SENSOR HIGH",
      "61 C.V. IV A/C COMPRESSOR FAULT", "-", "55 FUEL LEAN MALFUNCTION", "-",
      "53 SYSTEM VOLTAGE PROBLEM", "52 OIL TEMPERATURE SENSOR LOW"}},
    {EcmType::kLt1,
     7,
     {"72 GEAR SWITCH FAILURE", "71 A/C EVAPORATOR TEMP SENSOR FAILURE",
      "69 A/C CLUTCH CIRCUIT OPEN", "68 A/C RELAY SHORTED", "67 A/C PRESSURE TRANSDUCER DEGRADED",
      "66 A/C PRESSURE TRANSDUCER OPEN OR SHORTED", "65 RIGHT OXYGEN SENSOR RICH",
      "64 RIGHT OXYGEN SENSOR LEAN"}},
};

// Puts a code into the form of the GmWord entries, such as "23 MAT SENSOR OPEN", so one comparison
// covers use, number and description.
std::string Words(const MalfunctionCode& code) {
  return code.Used() ? std::to_string(code.Code) + " " + std::string(code.Description) : "-";
}

TEST(MalfunctionCodes, EveryBitSaysWhatGmsDataStreamSays) {
  std::size_t words_seen = 0;
  for (const EcmProfile& ecm : EcmProfiles()) {
    SCOPED_TRACE(std::string(ecm.Name));
    std::vector<const GmWord*> gm;
    for (const GmWord& w : kGmWords)
      if (w.type == ecm.Type) gm.push_back(&w);
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(ecm.MalfunctionCodes.size(), gm.size());
    for (std::size_t i = 0; i < gm.size(); ++i) {
      const MalfunctionByte& byte = ecm.MalfunctionCodes[i];
      EXPECT_EQ(byte.Byte, gm[i]->byte);
      // Names are numbered by position, not by byte: byte 3 is MALFFLG1 and byte 7 is MALFFLG5.
      EXPECT_EQ(byte.Name, "MALFFLG" + std::to_string(i + 1));
      for (int bit = 0; bit < 8; ++bit) {
        const MalfunctionCode& code = byte.Bits[static_cast<std::size_t>(bit)];
        EXPECT_EQ(Words(code), gm[i]->bits[bit]) << "byte " << byte.Byte << " bit " << bit;
        // Words gives "-" for an unused code whatever its description, so a leftover description
        // would show only here.
        EXPECT_EQ(code.Used(), !code.Description.empty());
      }
      ++words_seen;
    }
  }
  // Catches a row of kGmWords whose type no profile has, which the loop would pass over.
  EXPECT_EQ(words_seen, std::size(kGmWords));
}

TEST(MalfunctionCodes, FlagBytesAreTheFormFilesAndNoCodeIsOnTwoBits) {
  for (const EcmProfile& ecm : EcmProfiles()) {
    SCOPED_TRACE(std::string(ecm.Name));
    // Fresh for each profile, so names loaded for one ECM cannot satisfy the check of the next.
    logging::FormTables forms;
    const logging::FormFileReport report =
        logging::LoadFormFile(&ecm, {std::filesystem::path(GMECM_SOURCE_DIR) / "forms"}, forms);
    ASSERT_TRUE(report.ok()) << testing::PrintToString(report.problems);
    // Also per profile: the same number may appear on different ECMs, as 23 does on all three, but
    // only once within one.
    std::set<int> codes;
    for (const MalfunctionByte& byte : ecm.MalfunctionCodes) {
      EXPECT_EQ(forms.RawByteNames[static_cast<std::size_t>(byte.Byte)], byte.Name);
      for (const MalfunctionCode& code : byte.Bits) {
        if (code.Used()) {
          // insert reports false in second when the code is already in the set.
          EXPECT_TRUE(codes.insert(code.Code).second) << "code " << code.Code;
        }
      }
    }
  }
}

}  // namespace
}  // namespace gmecm::decode
