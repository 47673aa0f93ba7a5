#include "logging/log_export.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace gmecm::logging {
namespace {

// Only a known unit that stands as a word of its own after a label is split off, so "RPM" alone
// and "idleRPM" stay whole. "Elapsed(s)" has its brackets already and just gains a blank.
TEST(LogExport, UnitsAreSplitFromTheLabelsThatEndInOne) {
  const struct {
    const char* label;
    const char* column;
  } cases[] = {
      {"Elapsed(s)", "Elapsed (s)"},
      {"Engine speed RPM", "Engine speed (RPM)"},
      {"Coolant temp deg F", "Coolant temp (deg F)"},
      {"Coolant temp deg C", "Coolant temp (deg C)"},
      {"Spark advance deg", "Spark advance (deg)"},
      {"Mass air flow gm/sec", "Mass air flow (gm/sec)"},
      {"Manifold pressure kPa", "Manifold pressure (kPa)"},
      {"Vehicle speed MPH", "Vehicle speed (MPH)"},
      {"Vehicle speed KPH", "Vehicle speed (KPH)"},
      {"Battery volts", "Battery (volts)"},
      {"O2 sensor mV", "O2 sensor (mV)"},
      {"Base pulse width ms", "Base pulse width (ms)"},
      {"Engine run time sec", "Engine run time (sec)"},
      {"Throttle opening %", "Throttle opening (%)"},
      {"IAC position steps", "IAC position (steps)"},
      // No unit: as it is.
      {"Knock counts", "Knock counts"},
      {"Block learn (BLM)", "Block learn (BLM)"},
      {"PROMIDA", "PROMIDA"},
      {"C23 MAT sensor low/open", "C23 MAT sensor low/open"},
      {"RPM", "RPM"},
      {"Desired idleRPM", "Desired idleRPM"},
  };
  for (const auto& c : cases) EXPECT_EQ(LabelWithUnit(c.label), c.column) << c.label;
}

TEST(LogExport, NumbersLoseTheirPaddingOverflowsAreEmptyAndTimesAreAbsolute) {
  const std::string log =
      "Date :12-31-2026 Time :23:59:59, 730, small\r\n"
      "Elapsed(s),Engine speed RPM,Spark advance deg,Knock counts\r\n"
      "     0.2188,  800, 22.5,  0\r\n"
      "     1.0000, 3475,%5782.5, 12\r\n"
      "\r\n";
  const ExportResult r = ExportDataLog(log);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.text,
            "Time,Elapsed (s),Engine speed (RPM),Spark advance (deg),Knock counts,Mark,Gap (s)\n"
            "2026-12-31T23:59:59.219,0.2188,800,22.5,0,,\n"
            "2027-01-01T00:00:00.000,1.0000,3475,,12,,\n");
  EXPECT_EQ(r.records, 2);
  EXPECT_EQ(r.runs, 1);
  EXPECT_EQ(r.overflowed, 1);
}

TEST(LogExport, AnAppendModeLogGetsARunColumn) {
  const std::string log =
      "Date :12-21-2026 Time :10:00:00, 165, small\r\n"
      "Elapsed(s),Engine speed RPM\r\n"
      "     1.0000,  800\r\n"
      "     2.0000,  800\r\n"
      "\r\n"
      "    13.0000,  900\r\n"
      "\r\n";
  const ExportResult r = ExportDataLog(log);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.text,
            "Run,Time,Elapsed (s),Engine speed (RPM),Mark,Gap (s)\n"
            "1,2026-12-21T10:00:01.000,1.0000,800,,\n"
            "1,2026-12-21T10:00:02.000,2.0000,800,,\n"
            "2,2026-12-21T10:00:13.000,13.0000,900,,\n");
  EXPECT_EQ(r.runs, 2);
}

TEST(LogExport, WhatIsNotADataLogIsSaidInWords) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "not a gmecm data log: the first line is not its \"Date :\" line"},
      {"a,b,c\n1,2,3\n", "not a gmecm data log: the first line is not its \"Date :\" line"},
      {"Date :13-45-2026 Time :10:00:00, 165, small\r\nElapsed(s)\r\n",
       "not a gmecm data log: the first line is not its \"Date :\" line"},
      {"Date :12-21-2026 Time :10:00:00, 165, small\r\nRPM\r\n",
       "not a gmecm data log: the second line does not name its columns"},
  };
  for (const auto& c : cases) {
    const ExportResult r = ExportDataLog(c.text);
    EXPECT_EQ(r.error, c.error) << c.text;
    EXPECT_EQ(r.text, "");
  }
}

// A log that stops at a fault is copied up to it: its whole records go out, the fault comes
// back as a warning naming the line, and nothing after it is read.
TEST(LogExport, ALogThatStopsAtAFaultKeepsTheRecordsBeforeIt) {
  const std::string header =
      "Date :12-21-2026 Time :10:00:00, 165, small\r\nElapsed(s),Engine speed RPM\r\n";
  const std::string copied =
      "Time,Elapsed (s),Engine speed (RPM),Mark,Gap (s)\n2026-12-21T10:00:01.000,1.0000,800,,\n";
  const struct {
    const char* tail;
    const char* warning;
  } cases[] = {
      {"     1.0000,  800\r\n     2.0000,  8",
       "line 4: the last record is cut short; the 1 record before it is exported"},
      {"     1.0000,  800\r\n  2.0, 800, 3\r\n     3.0000,  900\r\n",
       "line 4 has 3 fields where the header names 2; the 1 record before it is exported"},
      {"     1.0000,  800\r\n  %99.0,  800\r\n",
       "line 4 has no elapsed time; the 1 record before it is exported"},
      {"     1.0000,  800\r\nDate :99-99-2026 Time :10:00:00, 165, small\r\n",
       "line 4: a \"Date :\" line that cannot be read; the 1 record before it is exported"},
  };
  for (const auto& c : cases) {
    const ExportResult r = ExportDataLog(header + c.tail);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.warning, c.warning);
    EXPECT_EQ(r.text, copied) << c.tail;
    EXPECT_EQ(r.records, 1);
  }
  // A whole log has no warning, also without a line end after its empty last line.
  EXPECT_EQ(ExportDataLog(header + "     1.0000,  800\r\n   ").warning, "");
}

// A log with a lost link between 0.3 and 2.3 s (the pace is 0.1 s) and a mark at 0.2 s, and
// one past its last record.
const std::string kGapLog =
    "Date :12-21-2026 Time :10:00:00, 730, small\r\n"
    "Elapsed(s),Engine speed RPM,Block learn (BLM),Knock counts\r\n"
    "     0.1000,  800, 128,  0\r\n"
    "     0.2000,  810, 128,  0\r\n"
    "     0.3000,  820, 128,  0\r\n"
    "     2.3000,  830,%999,  1\r\n"
    "     2.4000,  840, 128,  1\r\n"
    "\r\n"
    "     9.0000,  850, 128,  1\r\n"
    "\r\n";
const std::string kGapMarks =
    "Marks of Date :12-21-2026 Time :10:00:00, 730, small\r\n"
    "Mark,Elapsed(s),Date,Time,From\r\n"
    "1,0.2000,12-21-2026,10:00:00,M key\r\n"
    "2,30.0000,12-21-2026,10:00:30,SIGUSR1\r\n";

ExportOptions WithMarks(ExportFormat format) {
  ExportOptions options;
  options.format = format;
  options.log_name = "GM122101.csv";
  options.marks_text = kGapMarks;
  options.marks_name = "GM122101.marks";
  return options;
}

// The Gap column has the step where the link was lost, not the time between two runs (the
// log was off); the Mark column the marks at their records; a mark past the end is told.
TEST(LogExport, TheCsvHasTheMarksAtTheirRecordsAndTheGapsOfALostLink) {
  const ExportResult r = ExportDataLog(kGapLog, WithMarks(ExportFormat::kCsv));
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.text,
            "Run,Time,Elapsed (s),Engine speed (RPM),Block learn (BLM),Knock counts,Mark,Gap (s)\n"
            "1,2026-12-21T10:00:00.100,0.1000,800,128,0,,\n"
            "1,2026-12-21T10:00:00.200,0.2000,810,128,0,1,\n"
            "1,2026-12-21T10:00:00.300,0.3000,820,128,0,,\n"
            "1,2026-12-21T10:00:02.300,2.3000,830,,1,,2.0000\n"
            "1,2026-12-21T10:00:02.400,2.4000,840,128,1,,\n"
            "2,2026-12-21T10:00:09.000,9.0000,850,128,1,,\n");
  EXPECT_EQ(r.marks, 1);
  EXPECT_EQ(r.gaps, 1);
  EXPECT_NEAR(r.pace, 0.1, 0.001);
  EXPECT_EQ(r.warning, "mark 2 (at 30.0000 s) is past the log's last record and not shown");
}

TEST(LogExport, TheMslHasANamesRowAUnitsRowTimeFromZeroAndMarkerLines) {
  const ExportResult r = ExportDataLog(kGapLog, WithMarks(ExportFormat::kMsl));
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.text,
            "\"gmecm export of GM122101.csv: Date :12-21-2026 Time :10:00:00, 730, small\"\n"
            "\"Capture Date: 2026-12-21T10:00:00.000\"\n"
            "Run\tTime\tElapsed\tEngine speed\tBlock learn (BLM)\tKnock counts\n"
            "\ts\ts\tRPM\t\tcount\n"
            "1\t0.0000\t0.1000\t800\t128\t0\n"
            "1\t0.1000\t0.2000\t810\t128\t0\n"
            "MARK 001 - Mark 1 - M key - 12-21-2026 - 10:00:00\n"
            "1\t0.2000\t0.3000\t820\t128\t0\n"
            "MARK 002 - Gap - no data packs for 2.0000 s (link lost)\n"
            "1\t2.2000\t2.3000\t830\t\t1\n"
            "1\t2.3000\t2.4000\t840\t128\t1\n"
            "2\t8.9000\t9.0000\t850\t128\t1\n");
}

// Marks beside a log whose name was taken again are another log's: none is shown.
TEST(LogExport, TheMarksOfAnotherLogAreLeftOutWithAWord) {
  ExportOptions options = WithMarks(ExportFormat::kCsv);
  options.marks_text =
      "Marks of Date :12-20-2026 Time :08:00:00, 730, small\r\n"
      "Mark,Elapsed(s),Date,Time,From\r\n1,0.2000,12-20-2026,08:00:00,M key\r\n";
  const ExportResult r = ExportDataLog(kGapLog, options);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.marks, 0);
  EXPECT_NE(r.warning.find("GM122101.marks holds the marks of another log"), std::string::npos)
      << r.warning;
}

// A fast log's turns that a damaged reply or a slow ECM stretched to three or four paces
// (as a real drive at 0.1 s has them) are no gap; a step of the pace and a second is one.
TEST(LogExport, AStretchedTurnIsNoGapButALostLinkIs) {
  std::string log =
      "Date :12-21-2026 Time :10:00:00, 730, small\r\nElapsed(s),Engine speed RPM\r\n";
  double t = 0;
  for (int i = 0; i < 40; ++i) {
    t += i == 10 ? 0.3867 : i == 20 ? 0.3281 : i == 30 ? 1.3 : 0.1094;
    char line[40];
    std::snprintf(line, sizeof line, "%11.4f,  800\r\n", t);
    log += line;
  }
  const ExportResult r = ExportDataLog(log);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.gaps, 1);
  EXPECT_NE(r.text.find(",,1.3000\n"), std::string::npos) << r.text;
}

}  // namespace
}  // namespace gmecm::logging
