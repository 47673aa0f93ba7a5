/*
 * Checks how one stored record becomes a line of text, in the abbreviated and the full form, and
 * what is said when a value's picture is faulty or absent. RecordLine takes the path these tests
 * share: build a layout from the forms, store the record in a buffer of one, then append its text
 * using that layout. Values are numbered from 0 to 88; those from 64 on are the computed ones and
 * are written in pictures. The problems list is filled while the layout is made, before any record
 * is written.
 */
#include "logging/log_record.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/form_fixture.hpp"
#include "util/one_based.hpp"

namespace gmecm::logging {
namespace {

// The line one record of `values` gives in a fresh buffer.
std::string RecordLine(EcmType type, bool full, float elapsed,
                       const std::array<float, 89>& values) {
  std::vector<std::string> problems;
  const RecordLayout layout = MakeRecordLayout(
      test::FixtureForms(type), decode::ProfileOf(type)->StatusByteCount, full, problems);
  EXPECT_TRUE(problems.empty());
  // The buffer has room for one record, and records are counted from 1, so both calls below name
  // record 1.
  DiskBufferTables buffer = MakeDiskBuffer(1);
  StoreRecord(buffer, 1, elapsed, values, full);
  // Room for the eight bits of a status byte at places 1 to 8; place 0 is not used.
  std::array<int, 9> bits{};
  std::string line;
  AppendRecordText(line, buffer, 1, layout, bits);
  return line;
}

TEST(LogRecord, AbbreviatedRecordIsElapsedAndComputedValuesInTheirPictures) {
  std::array<float, 89> values{};
  values.fill(12.5f);
  // The fixture's pictures go round "#####", "###.##", "##.###", "######.#" from value 64.
  std::string expected = "    12.5000,";
  // Six rounds of the four pictures cover values 64 to 87, and value 88 starts a new round with
  // "#####". In that picture 12.5 becomes 13, whereas a raw byte of a full record rounds a half to
  // the even number.
  for (int i = 0; i < 6; ++i) expected += "   13, 12.50,12.500,    12.5,";
  expected += "   13\r\n";
  EXPECT_EQ(RecordLine(EcmType::kEcm165, false, 12.5f, values), expected);
}

TEST(LogRecord, FullRecordWritesRawBytesUnpaddedThenStatusBits) {
  std::array<float, 89> values{};
  values[1] = 7;
  values[2] = 42;
  values[3] = 255;
  values[9] = 99.5f;  // rounds to the even 100
  values[10] = 2.5f;  // rounds to the even 2
  util::At(values, test::FixtureStatusByte(1)) = 5;
  util::At(values, test::FixtureStatusByte(2)) = 0x81;
  util::At(values, test::FixtureStatusByte(3)) = 255;
  const std::vector<std::string> columns =
      test::LineColumns(RecordLine(EcmType::kEcm165, true, 0.0f, values));
  // The count is 1 elapsed time, 63 raw bytes, 16 status bytes of 8 bits each and 25 computed
  // values: 1 + 63 + 128 + 25 = 217. The test stops here if it is wrong, because the columns are
  // picked by number below.
  ASSERT_EQ(columns.size(), 217u);
  EXPECT_EQ(columns[0], "     0.0000");
  // Elapsed time is column 0, so raw byte n stands in column n. Byte 4 was never set and shows
  // that a zero is still written.
  const struct {
    int raw;
    const char* text;
  } raw_cases[] = {{1, "7"}, {2, "42"}, {3, "255"}, {4, "0"}, {9, "100"}, {10, "2"}};
  for (const auto& c : raw_cases)
    EXPECT_EQ(util::At(columns, c.raw), c.text) << "raw byte " << c.raw;

  const struct {
    int status;
    const char* bits;  // bit 0 first
  } bit_cases[] = {{1, "10100000"}, {2, "10000001"}, {3, "11111111"}, {4, "00000000"}};
  for (const auto& c : bit_cases) {
    std::string bits;
    // The bits follow the 63 raw bytes, so they start at column 64. Bit 7 of status byte 2, for
    // example, is column 64 + 8 + 7 = 79.
    for (int b = 0; b < 8; ++b) bits += util::At(columns, 64 + 8 * (c.status - 1) + b);
    EXPECT_EQ(bits, c.bits) << "status byte " << c.status;
  }
}

TEST(LogRecord, FullRecordHasAsManyColumnsAsItsHeader) {
  const struct {
    EcmType type;
    std::size_t columns;
  } cases[] = {{EcmType::kEcm165, 217}, {EcmType::kEcm730, 249}, {EcmType::kLt1, 241}};
  // The counts differ by the status bytes alone: 89 columns are common to the three types, and 16,
  // 20 or 19 status bytes add 128, 160 or 152 more.
  const std::array<float, 89> values{};
  for (const auto& c : cases)
    EXPECT_EQ(test::LineColumns(RecordLine(c.type, true, 1.0f, values)).size(), c.columns);
}

TEST(LogRecord, StatusByteSplitsBitZeroFirst) {
  const struct {
    int value;
    std::array<int, 8> bits;  // bit 0 .. bit 7
  } cases[] = {{5, {1, 0, 1, 0, 0, 0, 0, 0}},
               {0x81, {1, 0, 0, 0, 0, 0, 0, 1}},
               {128, {0, 0, 0, 0, 0, 0, 0, 1}},
               {0, {0, 0, 0, 0, 0, 0, 0, 0}},
               {255, {1, 1, 1, 1, 1, 1, 1, 1}}};
  for (const auto& c : cases) {
    std::array<int, 9> work{};
    SplitStatusByte(c.value, work);
    // The split writes bit 0 to place 1, hence b + 1. For 5, which is 1 + 4, places 1 and 3 are
    // set.
    for (int b = 0; b < 8; ++b)
      EXPECT_EQ(util::At(work, b + 1), util::At(c.bits, b)) << c.value << " bit " << b;
  }
}

TEST(LogRecord, FaultyFormPictureIsReportedAndValueStillFillsItsColumn) {
  FormTables forms = test::FixtureForms(EcmType::kEcm165);
  // Pictures are indexed from 1 while the values they belong to start at 64, so index i is for
  // value i + 63.
  forms.ValuePictures[3] = "rpm";  // value 66: no field for the value
  std::vector<std::string> problems;
  const RecordLayout layout = MakeRecordLayout(forms, 16, false, problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("value 66"), std::string::npos) << problems[0];
  std::array<float, 89> values{};
  values[66] = 2.5f;
  DiskBufferTables buffer = MakeDiskBuffer(1);
  StoreRecord(buffer, 1, 0, values, false);
  std::array<int, 9> bits{};
  std::string line;
  AppendRecordText(line, buffer, 1, layout, bits);
  const std::vector<std::string> columns = test::LineColumns(line);
  // An abbreviated record has the elapsed time and 25 computed values. Value 64 is in column 1,
  // which puts value 66 in column 3.
  ASSERT_EQ(columns.size(), 26u);
  EXPECT_EQ(columns[3], " 2.5");
}

// Pictures no form file gave (none was found, or it ended early) are one sentence, not one
// a value: the form file's own words have said why.
TEST(LogRecord, PicturesNoFormFileGaveAreOneSentence) {
  struct Case {
    std::vector<int> empty;  // indexes 1..25 of ValuePictures left empty
    std::string words;
  };
  // Indexes 1, 2 and 3 are neighbours and are joined as 64-66, while 7 and 25 stand alone as 70
  // and 88. A single value takes the singular "has".
  const std::vector<Case> cases = {
      {{3}, "Value 66 has no picture"},
      {{1, 2, 3, 7, 25}, "Values 64-66, 70, 88 have no picture"},
  };
  for (const Case& c : cases) {
    FormTables forms = test::FixtureForms(EcmType::kEcm165);
    for (const int i : c.empty) util::At(forms.ValuePictures, i).clear();
    std::vector<std::string> problems;
    MakeRecordLayout(forms, 16, false, problems);
    ASSERT_EQ(problems.size(), 1u) << c.words;
    EXPECT_TRUE(problems[0].starts_with(c.words)) << problems[0];
  }
  std::vector<std::string> problems;
  // Default tables have no picture for any of the 25 values, so the whole range is named in one
  // sentence.
  MakeRecordLayout(FormTables{}, 16, false, problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(problems[0].starts_with("Values 64-88 have no picture")) << problems[0];
}

}  // namespace
}  // namespace gmecm::logging
