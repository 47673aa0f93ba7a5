/*
 * Checks how a colour scheme travels between its file and the tables in memory, and what happens
 * when the file is absent, spelled differently, unreadable or short. Expected files come from
 * FileOf, which builds the bytes independently, so an error shared by the encoder and decoder
 * would still show. Scheme supplies values that differ from role to role, which exposes a shifted
 * or swapped record. The loading tests run on a fixture with its own directory and scripted keys;
 * each fault box uses up one key, so an exhausted script means that the expected box did appear.
 */
#include "uikit/colours.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/case_name.hpp"
#include "support/program_fixture.hpp"
#include "support/temp_dir.hpp"
#include "uikit/console.hpp"

namespace gmecm::uikit {
namespace {

// The file's bytes as the record layout says, built without the program's encoder.
std::vector<std::uint8_t> FileOf(const ColourRoles& roles) {
  // One 128-byte record for each of 15 roles, 1920 bytes in all, with zero as filler after each
  // number.
  std::vector<std::uint8_t> bytes(15 * 128, 0);
  // Roles count from 1 and records from 0: role 1 is at byte 0, role 15 at byte 1792. Slot 0 of
  // the array is not stored.
  for (std::size_t i = 1; i <= 15; ++i) {
    bytes[(i - 1) * 128] = static_cast<std::uint8_t>(roles[i] & 0xFF);
    // The value is widened to int before the shift, so the sign fills the high byte: -2 gives
    // 0xFE, then 0xFF.
    bytes[(i - 1) * 128 + 1] = static_cast<std::uint8_t>((roles[i] >> 8) & 0xFF);
  }
  return bytes;
}

// Scheme(2) gives role 1 the value 3 and role 15 the value 17. Slot 0 stays 0, and comparisons of
// whole arrays include it.
ColourRoles Scheme(std::int16_t first) {
  ColourRoles roles{};
  for (std::size_t i = 1; i <= 15; ++i)
    roles[i] = static_cast<std::int16_t>(first + static_cast<int>(i));
  return roles;
}

TEST(LoadColours, FirstStartShowsOneBoxAndCreatesTheDefaults) {
  test::ProgramFixture b;
  // Enter answers the one box and has to be queued before the load, which does not return until
  // the box is closed.
  b.script.Key("\r");
  ColourRoles table{};
  LoadColours(b.kit, table);

  EXPECT_FALSE(b.ScreensWith("File not found !").empty());
  EXPECT_TRUE(b.script.Exhausted());  // a second box would wait for a key nobody gives
  EXPECT_EQ(b.dir.Entries(), std::vector<std::string>{"KLEUR.TAB"});
  EXPECT_EQ(test::ReadBytes(b.dir / "KLEUR.TAB"), FileOf(kDefaultColours));
  EXPECT_EQ(table, kDefaultColours);
  EXPECT_EQ(b.kit.ColourTable, kDefaultColours);
  EXPECT_EQ(b.kit.KitColours, kDefaultColours);
  EXPECT_EQ(CurrentForeground(b.kit), kDefaultColours[role::J]);
  EXPECT_EQ(CurrentBackground(b.kit), kDefaultColours[role::A]);
}

// Whichever case variant of the name is in the folder is the colour file for every user.
class Spellings : public ::testing::TestWithParam<std::string> {};

TEST_P(Spellings, ReachTheOneFile) {
  const std::string name = GetParam();
  test::ProgramFixture b;
  test::WriteBytes(b.dir / name, FileOf(kBlackAndWhiteColours));
  ColourRoles table{};
  LoadColours(b.kit, table);  // no box: the file is there
  EXPECT_EQ(table, kBlackAndWhiteColours);
  EXPECT_EQ(b.kit.KitColours, kBlackAndWhiteColours);

  // Memory and file are made to differ before each step: Scheme(0) is saved over the black and
  // white file, then memory is set to the defaults, so the final match can only come from the
  // reload. The directory listing shows that saving reused the existing spelling and added no
  // second file.
  b.kit.KitColours = Scheme(0);
  ASSERT_TRUE(SaveKitColours(b.kit));
  EXPECT_EQ(b.dir.Entries(), std::vector<std::string>{name});
  EXPECT_EQ(test::ReadBytes(b.dir / name), FileOf(Scheme(0)));
  b.kit.KitColours = kDefaultColours;
  ASSERT_TRUE(LoadKitColours(b.kit));
  EXPECT_EQ(b.kit.KitColours, Scheme(0));
}

INSTANTIATE_TEST_SUITE_P(Names, Spellings, ::testing::Values("KLEUR.TAB", "kleur.tab", "Kleur.Tab"),
                         [](const ::testing::TestParamInfo<std::string>& spelling) {
                           // Test names in GoogleTest may hold only letters, digits and
                           // underscores, so the point in the file name has to be converted.
                           return test::AsCaseName(spelling.param);
                         });

// The two files hold different schemes, so the colours loaded tell which one was read.
TEST(ColourFilePath, UpperCaseWinsWhenSeveralSpellingsExist) {
  test::ProgramFixture b;
  test::WriteBytes(b.dir / "kleur.tab", FileOf(kDefaultColours));
  test::WriteBytes(b.dir / "KLEUR.TAB", FileOf(kBlackAndWhiteColours));
  ColourRoles table{};
  LoadColours(b.kit, table);
  EXPECT_EQ(table, kBlackAndWhiteColours);
  EXPECT_EQ(b.kit.KitColours, kBlackAndWhiteColours);
  EXPECT_EQ(ColourFilePath(b.kit), b.dir / "KLEUR.TAB");
}

TEST(LoadKitColours, GivesBackWhatTheFileHolds) {
  test::ProgramFixture b;
  test::WriteBytes(b.dir / "KLEUR.TAB", FileOf(Scheme(2)));
  b.kit.KitColours = kBlackAndWhiteColours;  // changed in the editor, then left with F1
  ASSERT_TRUE(LoadKitColours(b.kit));
  EXPECT_EQ(b.kit.KitColours, Scheme(2));
  EXPECT_EQ(CurrentForeground(b.kit), Scheme(2)[role::J]);
  EXPECT_EQ(CurrentBackground(b.kit), Scheme(2)[role::A]);
}

TEST(LoadColours, AnUnreadableFileLeavesTheBuiltInSchemeAndGivesControlBack) {
  test::ProgramFixture b;
  // A directory under the file's name exists but cannot be read as a file, so this takes the fault
  // path and not the first-start path that creates defaults.
  std::filesystem::create_directory(b.dir / "KLEUR.TAB");
  b.script.Key(" ");  // the one fault box: a second would wait for a key nobody gives
  ColourRoles table{};
  b.kit.KitColours = Scheme(0);
  LoadColours(b.kit, table);
  EXPECT_FALSE(b.ScreensWith("File error !").empty());
  EXPECT_TRUE(b.script.Exhausted());
  EXPECT_EQ(table, kDefaultColours);
  // After a failed read only the caller's table gets the built-in scheme; KitColours keeps what it
  // had.
  EXPECT_EQ(b.kit.KitColours, Scheme(0));
}

TEST(LoadColours, APipeOrADeviceNamedKleurTabIsNamedInABoxAndTheBuiltInSchemeUsed) {
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "a named pipe" : "a link to /dev/zero");
    test::ProgramFixture b;
    const std::filesystem::path path = b.dir / "KLEUR.TAB";
    if (pipe) {
      // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
      // loader that simply opened the file would hang the test.
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
      // Reading /dev/zero never reaches an end, so reading up to the end of the file would not
      // finish.
      std::filesystem::create_symlink("/dev/zero", path);
    }
    b.script.Key(" ");  // the one fault box
    ColourRoles table{};
    b.kit.KitColours = Scheme(0);
    LoadColours(b.kit, table);
    const auto boxes = b.ScreensWith("File error !");
    ASSERT_FALSE(boxes.empty());
    // FindRow gives 0 when the text is nowhere on the screen; real rows count from 1.
    EXPECT_NE(test::FindRow(*boxes.front(), pipe ? "named pipe" : "device"), 0)
        << test::ScreenDump(*boxes.front());
    EXPECT_TRUE(b.script.Exhausted());
    EXPECT_EQ(table, kDefaultColours);
    EXPECT_EQ(b.kit.KitColours, Scheme(0));
  }
}

TEST(ColourFileBytes, RecordsOfOneLittleEndianNumber) {
  ColourRoles roles = kDefaultColours;
  // A negative number and one with two different bytes show both the sign and the byte order:
  // 0x1234 is stored as 0x34, 0x12.
  roles[1] = -2;
  roles[15] = 0x1234;
  const std::vector<std::uint8_t> bytes = EncodeColourFile(roles);
  EXPECT_EQ(bytes, FileOf(roles));
  EXPECT_EQ(bytes[0], 0xFE);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[14 * 128], 0x34);
  EXPECT_EQ(bytes[14 * 128 + 1], 0x12);
  EXPECT_EQ(DecodeColourFile(bytes), roles);
}

TEST(ColourFileBytes, ReadingIgnoresFillerAndKeepsDefaultsForMissingRecords) {
  std::vector<std::uint8_t> bytes = FileOf(Scheme(20));
  bytes[5] = 0x77;     // filler inside record 1
  bytes.push_back(9);  // beyond record 15
  EXPECT_EQ(DecodeColourFile(bytes), Scheme(20));

  // 257 bytes leave record 3 with half a number. It counts as missing, so role 3 keeps its default
  // instead of taking a value from one byte.
  bytes.resize(2 * 128 + 1);  // records 1 and 2, and one byte of record 3
  ColourRoles expected = kDefaultColours;
  expected[1] = Scheme(20)[1];
  expected[2] = Scheme(20)[2];
  EXPECT_EQ(DecodeColourFile(bytes), expected);
  EXPECT_EQ(DecodeColourFile({}), kDefaultColours);
}

}  // namespace
}  // namespace gmecm::uikit
