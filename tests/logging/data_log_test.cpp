/*
 * Takes the data log through whole runs in a fixture's own folder under a manual clock, then reads
 * back the files that were written. The usual path is Prepare, LoadFormsAndOpenLog to read
 * settings and forms and choose a name, StartLogging for the header, one LogCycle per record, and
 * StopLogging to close the run. Problems come back as text, and an empty string means there was
 * none. Line counts rest on the layout: two header lines, the records, then an empty line that
 * ends the run. Later tests take the file, its name or the disk space away along that path.
 */
#include "logging/data_log.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <string>
#include <vector>

#include "logging/log_name.hpp"
#include "support/program_fixture.hpp"
#include "util/one_based.hpp"

namespace gmecm::logging {
namespace {

using test::CsvColumns;
using test::Lines;
using test::ProgramFixture;
using test::ReadText;

// With the default buffer of 1 a record is in the file when LogCycle returns; tests about waiting
// records pass a larger size. The abbreviated log has 26 columns, the elapsed time and values 64
// to 88, so value 64 is columns[1].
config::Settings Abbreviated165(float disk_buffer_size = 1) {
  config::Settings s = test::FixtureSettings(1, "GM122101.csv");
  s.DiskBufferSize = disk_buffer_size;
  return s;
}

// A whole number in the fixture's "#####" picture of value 64.
std::string Field5(int value) {
  // The number may have at most five characters, sign included, because the padding is an unsigned
  // difference. For example 23 gives two digits and three spaces, "   23".
  const std::string digits = std::to_string(value);
  return std::string(5 - digits.size(), ' ') + digits;
}

// The samples in the horsepower's speed history. Only a good data pack enters one: the
// conversion LoadFormsAndOpenLog runs, with no pack yet, enters none.
int SpeedSamples(const ProgramFixture& f) {
  // A Time of 0 marks an entry that holds no sample; each comparison adds 0 or 1.
  int conversions = 0;
  for (const decode::SpeedSample& s : f.program.decode.SpeedHistory) conversions += s.Time != 0;
  return conversions;
}

// Lines of the file, header lines included.
std::vector<std::string> FileLines(const ProgramFixture& f, const std::string& name) {
  return Lines(ReadText(f.dir / name));
}

TEST(DataLog, LoadingWithLoggingOffReadsSettingsAndFormsAndChoosesAName) {
  ProgramFixture f;
  f.Prepare(Abbreviated165());
  f.program.settings.EcmType = 2;  // in memory only: the file wins
  // The clock counts microseconds, so this is one hour. It separates the time of loading from the
  // time of Prepare, and the three equal times below can then only come from the load itself.
  f.clock.Advance(3'600'000'000);
  EXPECT_EQ(f.LoadFormsAndOpenLog(), "");

  EXPECT_EQ(f.program.settings.EcmType, 1);
  EXPECT_EQ(f.program.settings.LogFileName, "GM122101.csv");
  EXPECT_EQ(f.program.forms.ValueLabels[67], "V67MPH");
  EXPECT_EQ(f.program.forms.ValueLabels[69], "V69F");
  EXPECT_EQ(f.program.forms.RawByteNames[63], "R63");
  EXPECT_EQ(SpeedSamples(f), 0);
  const float now = os::SecondsSinceMidnight(f.clock);
  EXPECT_EQ(f.program.log.LogOrigin, now);
  EXPECT_EQ(f.program.pages.CycleTime, now);
  EXPECT_EQ(f.program.pages.PaceClock, now);
  // The folder lock file stays, empty, for the next one to take.
  EXPECT_EQ(f.dir.Entries(),
            (std::vector<std::string>{".gmecm.lock", "165form.dat", "DEFAULT.DAT"}));
  EXPECT_EQ(ReadText(f.dir / ".gmecm.lock"), "");
}

TEST(DataLog, UnitSuffixFollowsTheSettingsAndIsNeverDoubled) {
  ProgramFixture f;
  f.Prepare(Abbreviated165());
  // The second pass repeats the same unit, which would show a suffix being added to a label that
  // already has one. The third changes the unit back and shows that the old suffix is replaced.
  for (const float speed_unit : {1.0f, 1.0f, 0.0f}) {
    f.program.settings.SpeedUnit = speed_unit;
    f.program.settings.TempUnit = speed_unit;
    // Loading takes the settings from the stored file, so a unit changed only in memory would be
    // lost before the labels are built.
    ASSERT_TRUE(config::SaveSettings(f.program.settings, f.dir.path()).ok());
    ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
    EXPECT_EQ(f.program.forms.ValueLabels[67], speed_unit == 1 ? "V67Km/Hr" : "V67MPH");
    EXPECT_EQ(f.program.forms.ValueLabels[70], speed_unit == 1 ? "   V70C" : "   V70F");
  }
}

TEST(DataLog, WithoutStoredSettingsNoFormFileIsRead) {
  ProgramFixture f;
  f.Prepare(Abbreviated165());
  std::filesystem::remove(f.dir / "DEFAULT.DAT");
  // The marker shows whether a form file was read: reading one would put that file's label for
  // value 64 in its place.
  f.program.forms.ValueLabels[64] = "kept";
  EXPECT_EQ(f.LoadFormsAndOpenLog(), "");
  // With no stored file the settings in memory are not kept either: the type that Prepare set to 1
  // becomes 0 and the log name empty.
  EXPECT_EQ(f.program.settings.EcmType, 0);
  EXPECT_EQ(f.program.settings.LogFileName, "");
  EXPECT_EQ(f.program.forms.ValueLabels[64], "kept");
  EXPECT_EQ(SpeedSamples(f), 0);
}

TEST(DataLog, TheEcmTypeIsRoundedAndOneItDoesNotKnowReadsNoFormFile) {
  struct Case {
    float ecm_type;
    const char* problems;
    int status_bytes;  // the form file's; 0: none read, the tables kept
    const char* ecm;   // in header line 1
  };
  // The nearest whole number selects the form file: 2.4 gives type 2 with 20 status bytes, 2.6
  // gives type 3 with 19. 0.4 rounds to 0, which is silent, while 6 is a real choice that is not
  // known and has to be reported.
  const Case cases[] = {
      {2.4f, "", 20, "730, "},
      {2.6f, "", 19, "LT1, "},
      {0.4f, "", 0, ""},  // no settings stored yet: nothing to say, no log to start
      {6, "The ECM type 6 in the settings is not one the program knows; no form file is read.", 0,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "EcmType " << c.ecm_type);
    config::Settings s = Abbreviated165();
    s.EcmType = c.ecm_type;
    test::ProgramFixture f({2002, 3, 14, 21, 5, 9, 0});
    f.Prepare(s);
    f.program.forms.ValueLabels[64] = "kept";
    EXPECT_EQ(f.LoadFormsAndOpenLog(), c.problems);
    // Rounding serves only the choice of form file; the setting keeps its fraction.
    EXPECT_EQ(f.program.settings.EcmType, c.ecm_type);
    EXPECT_EQ(f.program.forms.StatusByteCount, c.status_bytes);
    EXPECT_EQ(f.program.forms.ValueLabels[64], c.status_bytes == 0 ? "kept" : "   V64");
    EXPECT_EQ(SpeedSamples(f), 0);
    if (c.status_bytes == 0) continue;
    ASSERT_EQ(f.StartLogging(), "");
    // The name follows the clock, not the GM122101.csv in the settings: month 03, day 14, then 01
    // for the first log of the day.
    EXPECT_EQ(Lines(ReadText(f.dir / "GM031401.csv"))[0],
              std::string("Date :03-14-2002 Time :21:05:09, ") + c.ecm + "small");
  }
}

TEST(DataLog, StartingWritesTheHeaderOfTheFormFile) {
  config::Settings s = Abbreviated165();
  s.EcmType = 2;
  ProgramFixture f({2002, 3, 14, 21, 5, 9, 0});
  f.Prepare(s);
  ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
  ASSERT_EQ(f.StartLogging(), "");
  EXPECT_EQ(f.program.log.LogState, "ON ");
  // Header lines end in CR LF like the records. The labels come from the form file with their own
  // leading spaces, so the blanks after some commas belong to the labels and not to the separator.
  EXPECT_EQ(ReadText(f.dir / "GM031401.csv"),
            "Date :03-14-2002 Time :21:05:09, 730, small\r\n"
            "Elapsed(s), V64,V65, V66,V67MPH, V68,V69F, V70F,V71, V72,V73, V74,V75, V76,V77, "
            "V78,V79F, V80,V81, V82,V83, V84,V85, V86,V87, V88\r\n");
}

TEST(DataLog, ShippedFormFilesGiveTheFullColumnCounts) {
  const struct {
    float ecm_type;
    // A full record has the elapsed time, 63 raw bytes, eight bits for each status byte and 25
    // values, or 89 + 8 * status bytes. With 16, 20 and 19 status bytes that makes 217, 249 and
    // 241.
    std::size_t columns;
  } cases[] = {{1, 217}, {2, 249}, {3, 241}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ecm_type);
    config::Settings s = test::FixtureSettings(c.ecm_type, "GM122101.csv");
    s.LogSize = 1;
    ProgramFixture f;
    f.Prepare(s, test::FormFile::kShipped);
    ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
    ASSERT_EQ(f.StartLogging(), "");
    ASSERT_EQ(f.StopLogging(), "");
    const std::vector<std::string> lines = FileLines(f, "GM122101.csv");
    // No cycle ran between start and stop, yet there is a record: the stop writes its closing one
    // regardless. The four lines are the two headers, that record and the empty line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].ends_with(", big"));
    EXPECT_EQ(CsvColumns(lines[1]).size(), c.columns);
    EXPECT_EQ(CsvColumns(lines[2]).size(), c.columns);
  }
}

TEST(DataLog, CommasInAFormFileNeverChangeALogLinesColumnCount) {
  const struct {
    const char* what;
    // The text must occur in the shipped form file exactly as written here, quotes included. The
    // first match is replaced, so a search text has to be long enough to hit the intended entry.
    const char* from;  // text of the shipped 730form.dat
    const char* to;
    const char* words;  // in the problems
  } cases[] = {
      {"a raw byte name", "\"PROMIDA\"", "\"PROM,ID,A\"", "the name of byte 1 holds a comma"},
      {"a raw byte description", "\"Second PROM ID word (LSB)\"", "\"Second, PROM, ID\"",
       "the description of byte 2 holds a comma"},
      {"a bit name", "\"C22 TPS low\"", "\"C22 TPS, low\"", "the name of bit 1 of status byte"},
      {"a value label", "\"Engine speed RPM\"", "\"Engine speed, RPM\"",
       "the label of value 64 holds a comma"},
      {"a grouping picture", "\"Engine speed RPM\",\"#####\"", "\"Engine speed RPM\",\"##,###\"",
       "holds a comma, which would split its column"},
      {"a picture with text", "\"Engine speed RPM\",\"#####\"", "\"Engine speed RPM\",\"#####,x\"",
       "holds a comma, which would split its column"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    config::Settings s = test::FixtureSettings(2, "GM122101.csv");
    s.LogSize = 1;
    ProgramFixture f;
    f.Prepare(s, test::FormFile::kShipped);
    std::string form = ReadText(f.dir / "730form.dat");
    const std::size_t at = form.find(c.from);
    ASSERT_NE(at, std::string::npos);
    form.replace(at, std::string(c.from).size(), c.to);
    test::WriteBytes(f.dir / "730form.dat", std::vector<std::uint8_t>(form.begin(), form.end()));
    // The texts of loading and starting are joined because the check only asks that the problem is
    // told by the time logging runs, not by which of the two. Neither is required to be empty: a
    // comma is reported, but the log still starts.
    std::string words = f.LoadFormsAndOpenLog();
    words += f.StartLogging();
    EXPECT_NE(words.find(c.words), std::string::npos) << words;
    for (int record = 0; record < 3; ++record) {
      f.program.decode.ValueTable[64] = 12345;  // grouped, it would be 12,345
      ASSERT_EQ(f.LogCycle(), "");
    }
    f.StopLogging();  // reads the form file again for the next log, and says so again
    const std::vector<std::string> lines = FileLines(f, "GM122101.csv");
    // Two header lines, three records with the closing one, and the empty line. The loop below
    // leaves out the first line, which is no table row, and the empty last one; the column names
    // must match the records' count too.
    ASSERT_EQ(lines.size(), 2u + 4u + 1u);
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
      EXPECT_EQ(CsvColumns(lines[i]).size(), 249u) << lines[i];
  }
}

TEST(DataLog, ProblemsComeBackInWords) {
  const struct {
    const char* what;
    float ecm_type;
    bool remove_form_file;
    const char* words;
  } cases[] = {
      {"missing form file", 1, true, "165form.dat"},
      {"unknown ECM type", 7, false, "ECM type 7 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFixture f;
    f.Prepare(test::FixtureSettings(c.ecm_type, "GM122101.csv"));
    // Were other folders searched as well, the removed 165form.dat could still be found there and
    // the first case would have nothing to report.
    f.LogContext().form_dirs = {f.dir.path()};  // not the shipped ones
    if (c.remove_form_file) std::filesystem::remove(f.dir / "165form.dat");
    const std::string words = f.LoadFormsAndOpenLog();
    EXPECT_NE(words.find(c.words), std::string::npos) << words;
    EXPECT_EQ(SpeedSamples(f), 0);
  }
}

TEST(DataLog, BufferOfTenWritesAfterTenAndTwentyAndTheRestAtTheStop) {
  ProgramFixture f;
  // Twenty records a second: ten fill the buffer well within the second they may wait.
  config::Settings s = Abbreviated165(10);
  // Ten records at this pace span half a second. At a slower pace the one-second limit on waiting
  // would write the buffer out before it is full, and the counts below would not hold.
  s.UpdateTime = 0.05f;
  f.Prepare(s);
  ASSERT_EQ(AllocateDiskBuffer(f.program.log, f.LogContext()), "");
  ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
  ASSERT_EQ(f.StartLogging(), "");
  for (int record = 1; record <= 23; ++record) {
    f.program.decode.ValueTable[64] = static_cast<float>(record);
    ASSERT_EQ(f.LogCycle(0.05f), "");
    // The file grows only in whole buffers: after record 9 it holds none, after 10 to 19 it holds
    // ten, after 20 to 23 twenty. Records 21 to 23 stay in memory until the stop.
    const std::size_t written = record < 10 ? 0 : record < 20 ? 10 : 20;
    ASSERT_EQ(FileLines(f, "GM122101.csv").size(), 2 + written) << "after record " << record;
  }
  ASSERT_EQ(f.StopLogging(), "");

  const std::vector<std::string> lines = FileLines(f, "GM122101.csv");
  ASSERT_EQ(lines.size(), 2u + 24u + 1u);
  for (int record = 1; record <= 24; ++record) {
    // util::At takes an int as a plain index, so record 1 is lines[2], the first line after the
    // two headers.
    const std::vector<std::string> columns = CsvColumns(util::At(lines, 1 + record));
    ASSERT_EQ(columns.size(), 26u);
    // The closing record carries the last data pack again.
    EXPECT_EQ(columns[1], Field5(std::min(record, 23))) << "line of record " << record;
  }
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(f.program.log.LogState, "OFF");
  // "New file each log": the next run gets the next number.
  EXPECT_FALSE(f.program.log.File.IsOpen());
  // The stop already chooses the name for the next run, before anything is started again.
  EXPECT_EQ(f.program.settings.LogFileName, "GM122102.csv");
}

TEST(DataLog, StopBeforeANewPackReplacesTheNewestRecord) {
  const struct {
    int records;
    std::vector<std::string> first_columns;  // value 64 of every record line
  } cases[] = {
      {3, {"    1", "    2", "    9"}},
      {10,
       {"    1", "    2", "    3", "    4", "    5", "    6", "    7", "    8", "    9", "   10"}},
  };
  // With three records the newest is still in the buffer, so the closing record takes its place
  // and value 64 reads 1, 2, 9. The tenth record fills the buffer and is written out at once; a
  // record in the file is not replaced, and the 9 appears nowhere.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    ProgramFixture f;
    f.Prepare(Abbreviated165(10));
    ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
    ASSERT_EQ(f.StartLogging(), "");
    // Records 0.05 s apart: all ten wait in the buffer within their second.
    for (int record = 1; record <= c.records; ++record) {
      f.program.decode.ValueTable[64] = static_cast<float>(record);
      ASSERT_EQ(f.LogCycle(0.05f), "");
    }
    f.program.decode.ValueTable[64] = 9;
    ASSERT_EQ(f.StopLogging(StopKey::kBeforeNewPack), "");
    const std::vector<std::string> lines = FileLines(f, "GM122101.csv");
    std::vector<std::string> got;
    // Starts after the two header lines and stops before the empty line that ends the run, so only
    // records are gathered.
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) got.push_back(CsvColumns(lines[i])[1]);
    EXPECT_EQ(got, c.first_columns);
    EXPECT_EQ(lines.back(), "");
  }
}

// A reply that failed its checksum leaves its bytes in slots 1-63 and converts nothing. A
// stop before the next pack then must not write those bytes beside the older pack's values:
// the closing record is the newest record's pack, whole, at the stop's time.
TEST(DataLog, TheClosingRecordNeverTakesTheBytesOfAFailedReply) {
  config::Settings s = Abbreviated165(10);
  // The raw bytes have columns only in the full log; in the abbreviated one a mixed record would
  // go unseen.
  s.LogSize = 1;
  ProgramFixture f;
  f.Prepare(s);
  ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
  ASSERT_EQ(f.StartLogging(), "");
  for (int record = 1; record <= 3; ++record) {
    for (int slot = 1; slot <= 63; ++slot)
      util::At(f.program.decode.ValueTable, slot) = static_cast<float>(record);
    f.program.decode.ValueTable[64] = static_cast<float>(record);
    ASSERT_EQ(f.LogCycle(0.05f), "");
  }
  // Only slots 1 to 63 change, as after a reply that was received but not converted. Value 64
  // still holds 3 from the last good pack, so a closing record built from the table as it stands
  // would pair bytes of 200 with a 3.
  for (int slot = 1; slot <= 63; ++slot) util::At(f.program.decode.ValueTable, slot) = 200;
  f.clock.Advance(100'000);
  // No cycle runs between the failed reply and the stop, so the test moves both the clock and
  // CycleTime on by hand.
  f.program.pages.CycleTime = os::SecondsSinceMidnight(f.clock);
  ASSERT_EQ(f.StopLogging(StopKey::kBeforeNewPack), "");

  const std::vector<std::string> lines = FileLines(f, "GM122101.csv");
  // Three records and not four: the closing one stands in the place of the third, which was still
  // in the buffer.
  ASSERT_EQ(lines.size(), 2u + 3u + 1u);
  std::vector<std::string> elapsed;
  for (int record = 1; record <= 3; ++record) {
    const std::vector<std::string> columns = CsvColumns(util::At(lines, 1 + record));
    SCOPED_TRACE(util::At(lines, 1 + record));
    elapsed.push_back(columns[0]);
    for (int byte = 1; byte <= 63; ++byte)
      ASSERT_EQ(util::At(columns, byte), std::to_string(record)) << "byte " << byte;
    // Value 64 follows the elapsed time, 63 raw bytes and 8 bits for each of 16 status bytes,
    // which puts it at index 192.
    EXPECT_EQ(columns[1 + 63 + 8 * 16], Field5(record));
  }
  // The last time is that of the stop, a tenth of a second after the third pack was taken,
  // although the rest of the line is that pack.
  EXPECT_EQ(elapsed, (std::vector<std::string>{"     0.0000", "     0.0547", "     0.2188"}));
}

TEST(DataLog, AppendSingleFileKeepsOneFileAndOneTimeBase) {
  config::Settings s = Abbreviated165();
  s.DatalogMode = 1;
  ProgramFixture f;
  f.Prepare(s);
  ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(f.StartLogging(), "");
    for (int i = 0; i < 2; ++i) ASSERT_EQ(f.LogCycle(1.0f), "");
    ASSERT_EQ(f.StopLogging(), "");
    // Logging is off here, so this only lets ten seconds pass. The first run ends at 2 s, the
    // pause at 12 s, and the second run's records fall at 13 s and 14 s, which shows that the
    // origin is not set anew.
    f.LogCycle(10.0f);
  }
  // One header, each run closed by an empty line, elapsed times growing through both runs.
  const std::vector<std::string> lines = FileLines(f, "GM122101.csv");
  // The two header lines come once; each run then adds two records, its closing record and an
  // empty line: 2 + 4 + 4.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_TRUE(lines[0].starts_with("Date :12-21-2026 Time :10:00:00, 165, small"));
  EXPECT_TRUE(lines[1].starts_with("Elapsed(s),"));
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[9], "");
  std::vector<float> elapsed;
  for (const std::size_t i : {2u, 3u, 6u, 7u})
    elapsed.push_back(std::stof(CsvColumns(lines[i])[0]));
  EXPECT_NEAR(elapsed[0], 1.0f, 0.06f);
  EXPECT_NEAR(elapsed[1], 2.0f, 0.06f);
  EXPECT_NEAR(elapsed[2], 13.0f, 0.06f);
  EXPECT_NEAR(elapsed[3], 14.0f, 0.06f);
  EXPECT_EQ(lines[4], lines[3]);  // the closing record repeats the last pack
  EXPECT_EQ(lines[8], lines[7]);

  // Saving the settings starts a fresh file at the next start.
  ASSERT_EQ(CloseDataLog(f.program.log), "");
  f.program.log.HeaderWritten = 0;
  ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
  ASSERT_EQ(f.StartLogging(), "");
  // Without the close and the cleared HeaderWritten a start in this mode would go on in
  // GM122101.csv, as the second run above did.
  EXPECT_EQ(f.program.log.File.path().filename(), "GM122102.csv");
}

TEST(DataLog, ARunPastMidnightKeepsCountingInTheLogAndTheSpeedHistory) {
  // Offline ECM 730 at four packs a second from ten seconds before midnight, for 20 s.
  config::Settings s = test::CycleSettings();
  s.DiskBufferSize = 1;
  ProgramFixture f({2026, 12, 21, 23, 59, 50, 0});
  f.Start(s);
  ASSERT_EQ(f.StartLogging(), "");
  f.Turns(0.05f, 20.0f);
  ASSERT_EQ(f.StopLogging(), "");

  // No pacing restart at midnight: one exchange per UpdateTime all through.
  EXPECT_NEAR(f.program.cycle.ExchangeCount, 80.0f, 1.0f);
  const std::vector<std::string> lines = FileLines(f, "GM122101.csv");
  ASSERT_GE(lines.size(), 80u);
  EXPECT_TRUE(lines[0].starts_with("Date :12-21-2026 Time :23:59:50,"));
  std::vector<float> elapsed;
  for (std::size_t i = 2; i < lines.size(); ++i)
    if (!lines[i].empty()) elapsed.push_back(std::stof(CsvColumns(lines[i])[0]));
  // It repeats the last pack, so its distance from the record before is not one pace step and
  // would fail the check below.
  elapsed.pop_back();  // the closing record, taken when the log stopped
  for (std::size_t i = 1; i < elapsed.size(); ++i)
    EXPECT_NEAR(elapsed[i] - elapsed[i - 1], 0.25f, 0.06f) << "record " << i;
  // The run starts at second 86390 of the day and ends at 86410. Had the time fallen back to 10 at
  // midnight, the difference would be -86380 instead of 20.
  const float last = elapsed.back();
  EXPECT_NEAR(last, 20.0f, 0.3f);
  // The speed history's samples stay in order and a pace step apart.
  const decode::SpeedSamples& history = f.program.decode.SpeedHistory;
  // Only the first n entries are used at this UpdateTime; the newest sample is the last of them.
  const int n = decode::SpeedHistoryLength(s.UpdateTime);
  for (int i = 1; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    EXPECT_NEAR(history[k].Time - history[k - 1].Time, 0.25f, 0.06f) << "sample " << i;
  }
  // Sample times go on past the day's 86400 seconds and do not restart at 0, which keeps
  // differences between samples positive.
  EXPECT_GT(history[static_cast<std::size_t>(n - 1)].Time, 86400.0f);
}

TEST(DataLog, RecordsReachTheDiskWithinASecond) {
  ProgramFixture f;
  f.Prepare(Abbreviated165(1));
  ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
  ASSERT_EQ(f.StartLogging(), "");
  ASSERT_FALSE(f.program.log.File.Unsynced());
  // With a buffer of 1 the record is written to the file at once, but being written and being
  // synced to the disk are separate states. At 0.25 s the sync is not yet due; the next cycle
  // brings the total to 1.05 s and it is done. The stop syncs whatever is left.
  f.LogCycle(0.25f);
  EXPECT_TRUE(f.program.log.File.Unsynced());
  f.LogCycle(0.8f);
  EXPECT_FALSE(f.program.log.File.Unsynced());
  f.LogCycle(0.25f);
  EXPECT_TRUE(f.program.log.File.Unsynced());
  ASSERT_EQ(f.StopLogging(), "");
  EXPECT_FALSE(f.program.log.File.Unsynced());
}

TEST(DataLog, FullDayLogsOnlyWithWordsAndOverwritesNothing) {
  ProgramFixture f;
  f.Prepare(Abbreviated165());
  std::string day_log = "Date :12-21-2026 Time :09:00:00, 165, small\r\nElapsed(s),V64\r\n";
  while (day_log.size() < 700) day_log += "     0.2500,   64\r\n";
  // Every slot of the day gets a file with records in it. A file with nothing but a header would
  // count as a free name and could be taken for the new log.
  for (int n = 1; n <= kLogSlotsPerDay; ++n)
    test::WriteBytes(f.dir / LogFileNameOf("GM1221", n),
                     std::vector<std::uint8_t>(day_log.begin(), day_log.end()));
  EXPECT_EQ(f.LoadFormsAndOpenLog(), kNoRoomMessage);
  const std::string words = f.StartLogging();
  EXPECT_NE(words.find(kNoRoomMessage), std::string::npos) << words;
  EXPECT_NE(words.find("Logging is off"), std::string::npos) << words;
  EXPECT_EQ(f.program.log.LogState, "OFF");
  // After the refused start the program goes on without a log: a cycle has nothing to write and
  // does not report the problem again.
  EXPECT_EQ(f.LogCycle(), "");
  for (int n = 1; n <= kLogSlotsPerDay; ++n)
    EXPECT_EQ(ReadText(f.dir / LogFileNameOf("GM1221", n)), day_log) << n;
}

// Two instances of the program in one folder: the one logging holds the folder. The other
// names no log and cleans up nothing (the running log holds only its header yet, which would
// count as a free name), and does not log: it says which process does.
TEST(DataLog, ASecondInstanceInTheFolderLeavesTheRunningLogAloneAndSaysWhoLogs) {
  ProgramFixture a;
  a.Prepare(Abbreviated165(10));
  ASSERT_EQ(a.LoadFormsAndOpenLog(), "");
  ASSERT_EQ(a.StartLogging(), "");
  ASSERT_EQ(a.LogCycle(0.05f), "");
  const std::filesystem::path log = a.dir / "GM122101.csv";
  ASSERT_EQ(FileLines(a, "GM122101.csv").size(), 2u) << "the record waits in the buffer";

  ProgramFixture b;
  // The second instance gets no Prepare; it shares the folder, settings and forms of the first, as
  // a second program started there would.
  b.program.kit.work_dir = a.dir.path();
  EXPECT_EQ(b.LoadFormsAndOpenLog(), "");
  const std::string words = b.StartLogging();
  // Both instances live in this test's process, so the holder that is named has the test's own
  // process id.
  EXPECT_NE(words.find("(process " + std::to_string(getpid()) + ") is logging in this folder"),
            std::string::npos)
      << words;
  EXPECT_NE(words.find("Logging is off"), std::string::npos) << words;
  EXPECT_FALSE(IsLogging(b.program.log));
  EXPECT_FALSE(b.program.log.File.IsOpen());

  // The refused start must not disturb the first instance: its waiting record and three more still
  // reach the file, followed by the closing one.
  for (int record = 0; record < 3; ++record) ASSERT_EQ(a.LogCycle(0.05f), "");
  ASSERT_EQ(a.StopLogging(), "");
  EXPECT_EQ(a.LogRecords("GM122101.csv"), 5) << "four records and the closing one";
  const std::vector<std::string> entries = a.dir.Entries();
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const std::string& n) { return n.ends_with(".csv"); }),
            1);
  // Once the first has stopped, the second logs.
  b.program.log.LogState = std::string(kLogOff);
  EXPECT_EQ(b.StartLogging(), "");
  EXPECT_TRUE(IsLogging(b.program.log));
  EXPECT_EQ(b.program.settings.LogFileName, "GM122102.csv");
}

// A log that vanishes from the folder while it is written would take every later record
// with it. The next write-out finds it gone and goes on in a new log under the first name of
// the day no file has, with its header at once; what took the old name is left as it is.
TEST(DataLog, RecordsAfterTheLogVanishedGoToANewLogThatSaysSo) {
  // Static storage lets the lambdas below use the text without capturing it.
  static const std::string kOtherLog =
      "Date :12-20-2026 Time :08:00:00, 165, small\r\nElapsed(s),V64\r\n     1.0000,    7\r\n";
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> act;
    const char* notice;
  } cases[] = {
      {"deleted", [](const auto& p) { std::filesystem::remove(p); },
       "GM122101.csv vanished: now logging to GM122102.csv"},
      {"moved away",
       [](const auto& p) { std::filesystem::rename(p, p.parent_path() / "kept.csv"); },
       "GM122101.csv vanished: now logging to GM122102.csv"},
      {"replaced",
       [](const auto& p) {
         // The new file is made under another name and then moved over the log. Writing to the
         // log's own path would change the contents of the same file, and nothing would have been
         // replaced.
         test::WriteBytes(p.parent_path() / "other",
                          std::vector<std::uint8_t>(kOtherLog.begin(), kOtherLog.end()));
         std::filesystem::rename(p.parent_path() / "other", p);
       },
       "GM122101.csv was replaced: now logging to GM122102.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFixture f({2026, 12, 21, 9, 30, 0, 0});
    f.Prepare(Abbreviated165());
    ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
    ASSERT_EQ(f.StartLogging(), "");
    for (int record = 1; record <= 2; ++record) {
      f.program.decode.ValueTable[64] = static_cast<float>(record);
      // With a buffer of 1 both records are in the first log before it is taken away, so the later
      // ones alone belong in the second.
      ASSERT_EQ(f.LogCycle(1.0f), "");
    }
    const std::string before = ReadText(f.dir / "GM122101.csv");
    c.act(f.dir / "GM122101.csv");
    // Record 3 is the one whose write-out meets the missing file, and it must not be lost. Record
    // 4 goes to the new log as usual, so the count of vanished logs stays at 1.
    for (int record = 3; record <= 4; ++record) {
      f.program.decode.ValueTable[64] = static_cast<float>(record);
      ASSERT_EQ(f.LogCycle(1.0f), "") << "the log goes on: no box";
    }
    EXPECT_TRUE(IsLogging(f.program.log));
    EXPECT_EQ(f.program.log.VanishedLogs, 1);
    EXPECT_EQ(f.program.log.VanishNotice, c.notice);
    EXPECT_EQ(f.program.settings.LogFileName, "GM122102.csv");
    ASSERT_EQ(f.StopLogging(), "");
    EXPECT_EQ(f.program.log.VanishNotice, "") << "the run is over";

    const std::vector<std::string> lines = FileLines(f, "GM122102.csv");
    ASSERT_EQ(lines.size(), 2u + 3u + 1u);
    // The header's time is the run's origin, so that Elapsed carries on from the first log.
    EXPECT_EQ(lines[0], "Date :12-21-2026 Time :09:30:00, 165, small");
    EXPECT_EQ(lines[1], Lines(before)[1]);
    // Index 3 of the old log is record 2 and index 2 of the new one is record 3: the time has to
    // grow across the change of file.
    EXPECT_GT(std::stof(CsvColumns(lines[2])[0]), std::stof(CsvColumns(Lines(before)[3])[0]));
    EXPECT_EQ(CsvColumns(lines[2])[1], Field5(3));
    EXPECT_EQ(CsvColumns(lines[3])[1], Field5(4));
    // True only in the case that moved the log away; the moved file must keep its two records and
    // gain none.
    if (std::filesystem::exists(f.dir / "kept.csv")) {
      EXPECT_EQ(ReadText(f.dir / "kept.csv"), before);
    }
    if (std::string(c.what) == "replaced") {
      EXPECT_EQ(ReadText(f.dir / "GM122101.csv"), kOtherLog);
    }
  }
}

// The stop's own write-out finds the log gone: its records go to the new log as ever, and
// with the run over the stop says so itself. With nothing left to write it says that the
// records went with the file.
TEST(DataLog, AStopThatFindsTheLogGoneSaysWhereTheRecordsWent) {
  const struct {
    float disk_buffer;
    const char* words;
    int records_after;
  } cases[] = {
      {10, "GM122101.csv vanished while logging; the records after it went to GM122102.csv.", 2},
      {1,
       "GM122101.csv vanished from the folder before the log stopped, and the records written "
       "to it with it.",
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disk_buffer);
    ProgramFixture f;
    f.Prepare(Abbreviated165(c.disk_buffer));
    ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
    ASSERT_EQ(f.StartLogging(), "");
    for (int record = 0; record < 2; ++record) ASSERT_EQ(f.LogCycle(0.05f), "");
    std::filesystem::remove(f.dir / "GM122101.csv");
    // With a buffer of 10 both records still wait, and the closing one replaces the second, so two
    // go to the new log. With a buffer of 1 both were already in the deleted file and nothing is
    // left to write; -1 then skips the checks of a second log.
    EXPECT_EQ(f.StopLogging(StopKey::kBeforeNewPack), c.words);
    EXPECT_EQ(f.program.log.VanishedLogs, 1);
    if (c.records_after >= 0) {
      EXPECT_EQ(f.LogRecords("GM122102.csv"), c.records_after);
      EXPECT_EQ(FileLines(f, "GM122102.csv").back(), "");
    }
  }
}

TEST(DataLog, ALogThatVanishesOnAFullDayStopsLoggingWithWords) {
  ProgramFixture f;
  f.Prepare(Abbreviated165());
  ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
  ASSERT_EQ(f.StartLogging(), "");
  // Slots from 2 on are filled after the start, so the running log could still be opened. The name
  // of the vanished log is not used again even though no file has it any more, and so the day
  // counts as full.
  for (int n = 2; n <= kLogSlotsPerDay; ++n)
    test::WriteBytes(f.dir / LogFileNameOf("GM1221", n), {'x'});
  std::filesystem::remove(f.dir / "GM122101.csv");
  const std::string words = f.LogCycle();
  EXPECT_NE(words.find("GM122101.csv vanished"), std::string::npos) << words;
  EXPECT_NE(words.find("no name of the day is free"), std::string::npos) << words;
  EXPECT_FALSE(IsLogging(f.program.log));
  EXPECT_EQ(f.program.log.VanishedLogs, 1);
  for (int n = 2; n <= kLogSlotsPerDay; ++n)
    EXPECT_EQ(ReadText(f.dir / LogFileNameOf("GM1221", n)), "x") << n;
}

TEST(DataLog, SomethingOtherThanAFileUnderTheLogNameIsNamedForWhatItIsAndLeftAlone) {
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    const char* words;
  } cases[] = {
      {"a named pipe", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "is a named pipe, not a regular file"},
      {"a folder", [](const auto& p) { std::filesystem::create_directory(p); },
       "is a folder, not a regular file"},
      {"a device", [](const auto& p) { std::filesystem::create_symlink("/dev/null", p); },
       "is a device, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramFixture f;
    f.Prepare(Abbreviated165());
    ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
    // It turns up under the name chosen, and the log is created there.
    const std::filesystem::path path = f.dir / f.program.settings.LogFileName;
    // This has to come after loading: the name must already be chosen when the path is taken by
    // something else.
    c.make(path);
    f.program.log.LogState = std::string(kLogOn);
    // Opening directly, with the state set to on by hand, tests the open step with exactly the
    // name chosen above. A failed open has to turn the state back to off itself.
    const std::string words = OpenDataLog(f.program.log, f.LogContext());
    EXPECT_NE(words.find(f.program.settings.LogFileName + " " + c.words), std::string::npos)
        << words;
    EXPECT_EQ(words.find("already holds a log"), std::string::npos) << words;
    EXPECT_NE(words.find("Logging is off"), std::string::npos) << words;
    EXPECT_EQ(f.program.log.LogState, "OFF");
    // symlink_status looks at the entry itself and does not follow the link, so the third case
    // checks that the link is still there and not that /dev/null exists.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
  }
}

TEST(DataLog, FullDiskStopsLoggingWithWords) {
  ProgramFixture f;
  f.Prepare(Abbreviated165());
  ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
  // On Linux /dev/full can be opened, but every write to it fails as on a full disk, so the start
  // fails at the header and not at the open.
  f.LogContext().data_log_path = "/dev/full";
  const std::string words = f.StartLogging();
  EXPECT_NE(words.find("the disk is full"), std::string::npos) << words;
  EXPECT_EQ(f.program.log.LogState, "OFF");
  EXPECT_FALSE(f.program.log.File.IsOpen());
  // Once the failure has been told and the file closed, cycles and a stop do nothing and report
  // nothing more.
  EXPECT_EQ(f.LogCycle(), "");
  EXPECT_EQ(f.StopLogging(), "");
}

TEST(DataLog, FileThatCannotGrowStopsLoggingAndKeepsWholeRecords) {
  ProgramFixture f;
  f.Prepare(Abbreviated165(2));
  ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
  ASSERT_EQ(f.StartLogging(), "");
  // Records 0.1 s apart: a batch of two is written out as one, well within its second.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(f.LogCycle(0.1f), "");
  const std::string before = ReadText(f.dir / "GM122101.csv");
  std::string words;
  {
    // The limit lies inside the second batch: the first of its records would fit, the second only
    // in part. The scope lifts the limit again before the new log is started below.
    test::FileSizeLimit limit(before.size() + 300);  // room for one and a half records
    for (int i = 0; i < 2; ++i) words += f.LogCycle(0.1f);
  }
  EXPECT_NE(words.find("Logging stopped"), std::string::npos) << words;
  EXPECT_NE(words.find("GM122101.csv"), std::string::npos) << words;
  EXPECT_EQ(f.program.log.LogState, "OFF");
  // The file is back at its length before the failed batch, so neither half a record nor the one
  // that would have fitted is left behind.
  EXPECT_EQ(ReadText(f.dir / "GM122101.csv"), before);
  EXPECT_EQ(f.LogCycle(), "");
  EXPECT_EQ(f.StartLogging(), "");
  EXPECT_EQ(f.program.log.File.path().filename(), "GM122102.csv");
}

TEST(DataLog, RecordingMarkBlinksInTheSecondHalfOfEachSecond) {
  video::TextScreen screen;
  const uikit::ColourRoles colours = uikit::kDefaultColours;
  // One mark serves all steps and keeps its state between them, so their order matters. From 101.7
  // the time drops to 0.2, as at midnight, and the mark stays shown although 0.2 lies in the first
  // half of a second.
  RecordingIndicator mark;
  const struct {
    float now;
    const char* shown;  // columns 41-47 of row 25
  } steps[] = {{100.0f, "       "}, {100.4f, "       "}, {100.6f, "-=**=- "},
               {100.9f, "-=**=- "}, {101.1f, "       "}, {101.5f, "       "},
               {101.7f, "-=**=- "}, {0.2f, "-=**=- "},   {0.8f, "-=**=- "}};
  for (const auto& step : steps) {
    UpdateRecordingMark(mark, screen, colours, step.now);
    // substr counts from 0, so offset 40 is column 41.
    EXPECT_EQ(screen.RowText(25).substr(40, 7), step.shown) << step.now;
  }
  EXPECT_EQ(screen.At(25, 41).attr, video::MakeAttribute(colours[12], colours[4]));
  // Drawing the mark uses colours of its own; text written afterwards must again come out in the
  // page colours.
  EXPECT_EQ(screen.TextForeground(), colours[10]);
  EXPECT_EQ(screen.TextBackground(), colours[1]);
}

}  // namespace
}  // namespace gmecm::logging
