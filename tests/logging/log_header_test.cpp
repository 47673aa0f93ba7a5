/*
 * Checks the two lines that open a data log: the first with date, time, ECM and column set, the
 * second with the column names. The expected strings are exact down to blanks and CRLF, because
 * readers find the time by its position. The second line is built from the fixture's form tables,
 * in a short form and in a full one that adds raw bytes and status bits.
 */
#include "logging/log_header.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/form_fixture.hpp"

namespace gmecm::logging {
namespace {

TEST(LogHeader, FirstLineNamesTimeEcmAndColumnSet) {
  struct Case {
    EcmType type;
    bool full;
    const char* line;
  };
  const Case cases[] = {
      {EcmType::kEcm165, true, "Date :03-14-2002 Time :21:05:09, 165, big\r\n"},
      {EcmType::kEcm730, false, "Date :03-14-2002 Time :21:05:09, 730, small\r\n"},
      {EcmType::kLt1, true, "Date :03-14-2002 Time :21:05:09, LT1, big\r\n"},
      {EcmType::kNone, false, "Date :03-14-2002 Time :21:05:09, small\r\n"},  // no profile
  };
  for (const Case& c : cases) {
    // The date fills offsets 6 to 15 and the time 23 to 30, so what follows the time cannot move
    // it. Without a profile the ECM name goes together with its comma.
    const std::string line =
        HeaderLine1("03-14-2002", "21:05:09", decode::ProfileOf(c.type), c.full);
    EXPECT_EQ(line, c.line);
    // Where the plotter reads the time.
    EXPECT_EQ(line.substr(23, 2) + line.substr(26, 2) + line.substr(29, 2), "210509");
  }
}

TEST(LogHeader, AbbreviatedSecondLineHasElapsedAndComputedLabels) {
  const FormTables forms = test::FixtureForms(EcmType::kEcm165);
  EXPECT_EQ(HeaderLine2(forms, 16, false),
            "Elapsed(s), V64,V65, V66,V67, V68,V69, V70,V71, V72,V73, V74,V75, V76,V77, V78,V79,"
            " V80,V81, V82,V83, V84,V85, V86,V87, V88\r\n");
}

TEST(LogHeader, FullSecondLineNamesRawBytesThenBitsThenLabels) {
  // The totals are 1 elapsed column, 63 raw bytes, 8 bits per status byte and 25 labels. With 16
  // status bytes that is 1 + 63 + 128 + 25 = 217.
  const struct {
    EcmType type;
    std::size_t columns;
  } cases[] = {{EcmType::kEcm165, 217}, {EcmType::kEcm730, 249}, {EcmType::kLt1, 241}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(decode::ProfileOf(c.type)->Name));
    const FormTables forms = test::FixtureForms(c.type);
    const int count = decode::ProfileOf(c.type)->StatusByteCount;
    const std::vector<std::string> columns = test::LineColumns(HeaderLine2(forms, count, true));
    // This must stop the test on a mismatch, since the fixed indexes below would otherwise run
    // past the end.
    ASSERT_EQ(columns.size(), c.columns);
    EXPECT_EQ(columns[0], "Elapsed(s)");
    EXPECT_EQ(columns[1], "R1");
    EXPECT_EQ(columns[63], "R63");
    EXPECT_EQ(columns[64], "S1b0");
    EXPECT_EQ(columns[71], "S1b7");
    EXPECT_EQ(columns[72], "S2b0");
    // Bits start at column 64, so 16 status bytes end at 63 + 128 = 191 and V64 follows at 192.
    const std::size_t last_bit = 63 + 8 * static_cast<std::size_t>(count);
    EXPECT_EQ(columns[last_bit], "S" + std::to_string(count) + "b7");
    EXPECT_EQ(columns[last_bit + 1], " V64");
    EXPECT_EQ(columns.back(), " V88");
  }
}

// Only leading blanks shrink to one; inner and trailing blanks stay, and an empty label gains
// none.
TEST(LogHeader, LabelKeepsAtMostOneLeadingBlank) {
  const struct {
    const char* label;
    const char* written;
  } cases[] = {
      {"   Engine speed", " Engine speed"},
      {" Engine speed", " Engine speed"},
      {"Engine speed", "Engine speed"},
      {"Engine  speed ", "Engine  speed "},
      {"    ", " "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HeaderLabel(c.label), c.written) << '"' << c.label << '"';
}

}  // namespace
}  // namespace gmecm::logging
