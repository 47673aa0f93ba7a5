/*
 * Writes logs with the program's own logging code, loads them back with LoadDataLog and compares
 * points, header fields and the problem text. WriteLog supplies the log text and the values behind
 * it, and PictureTolerance says how far a loaded value may lie from the one written. The fault and
 * limit tests cut that text into lines with SplitKeepingEnds, then damage or repeat some of them.
 * EndlessLog gives the loader the same kind of text through a byte source, so that the amount read
 * can be measured.
 */
#include "plotter/log_loader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <span>
#include <string>

#include "support/program_fixture.hpp"
#include "util/one_based.hpp"

namespace gmecm::plotter {
namespace {

// Half a unit of the picture's last decimal place: how far the written value may be off.
float PictureTolerance(const std::string& picture) {
  // The '#' signs after the point set the last place: "####.#" gives 0.5 / 10 = 0.05, and "####"
  // without a point keeps 0.5.
  const std::size_t point = picture.find('.');
  float tolerance = 0.5f;
  if (point != std::string::npos)
    for (std::size_t i = point + 1; i < picture.size() && picture[i] == '#'; ++i) tolerance /= 10;
  // The slight excess leaves room for single-precision rounding when a value lies right on the
  // half unit.
  return tolerance * 1.001f;
}

// What WriteLog hands back. values has one entry for each record line in text, closing records
// included and blank lines left out, so values[p] belongs to point p of the loaded log.
struct WrittenLog {
  std::string text;
  std::vector<std::array<float, 26>> values;  // what each record held, [1..25]
  std::vector<std::string> pictures;          // [0..25]
};

// A log written by the program's own logging code with the shipped form files: `runs`
// runs of `records` records and the closing record in one file, each run followed by an
// empty line.
WrittenLog WriteLog(float ecm_type, float log_size, int runs, int records) {
  config::Settings s = test::FixtureSettings(ecm_type, "GM122101.csv");
  s.LogSize = log_size;
  s.DatalogMode = 1;
  s.DiskBufferSize = 4;
  test::ProgramFixture f;
  f.Prepare(s, test::FormFile::kShipped);
  // Both are references, so the loop below sees the pictures as they stand after
  // LoadFormsAndOpenLog; a copy taken here would miss what loading changes.
  decode::ValueSlots& slots = f.program.decode.ValueTable;
  const logging::FormTables& forms = f.program.forms;
  WrittenLog written;
  EXPECT_EQ(f.LoadFormsAndOpenLog(), "");
  for (int run = 0; run < runs; ++run) {
    EXPECT_EQ(f.StartLogging(), "");
    for (int record = 0; record < records; ++record) {
      // Slots 1 to 63 get whole numbers from 0 to 255 that differ from record to record: slot 10
      // in record 2 holds (370 + 22) % 256 = 136. They are not kept in values, so no test compares
      // them.
      for (int slot = 1; slot <= 63; ++slot)
        util::At(slots, slot) = static_cast<float>((slot * 37 + record * 11) % 256);
      std::array<float, 26> values{};
      // Slots 64 to 88 are values 1 to 25, hence the 63 taken off. The number passed with the
      // picture shifts with slot, record and run, so that records mixed up by the loader would
      // show.
      for (int slot = 64; slot <= 88; ++slot) {
        util::At(slots, slot) =
            test::FittingValue(util::At(forms.ValuePictures, slot - 63), slot + record + run);
        util::At(values, slot - 63) = util::At(slots, slot);
      }
      written.values.push_back(values);
      EXPECT_EQ(f.LogCycle(), "");
    }
    EXPECT_EQ(f.StopLogging(), "");
    // Stopping writes one more record, and the slots have not changed since the last cycle, so its
    // values are repeated here. This needs at least one record before it: back() on an empty
    // vector is undefined.
    written.values.push_back(
        written.values.back());  // the closing record: the values as they stand
  }
  // The pictures are copied out because forms refers into the fixture, which ends with this
  // function.
  written.pictures.assign(forms.ValuePictures.begin(), forms.ValuePictures.end());
  written.text = test::ReadText(f.dir / "GM122101.csv");
  return written;
}

TEST(LogLoader, LogsOfEveryEcmTypeAndSizeLoadBackToTheValuesWritten) {
  const struct {
    float ecm_type, log_size;
    int status_bytes;
    const char* ecm;
  } cases[] = {{1, 1, 16, "165"}, {2, 1, 20, "730"}, {3, 1, 19, "LT1"},
               {1, 0, 16, "165"}, {2, 0, 20, "730"}, {3, 0, 19, "LT1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ecm) + (c.log_size == 1 ? " Full" : " Abbreviated"));
    // Two runs of seven records and a closing one each make 16 points: 0 to 7 from the first run,
    // 8 to 15 from the second.
    const WrittenLog written = WriteLog(c.ecm_type, c.log_size, 2, 7);
    ASSERT_NE(written.text.find("\r\n\r\n"), std::string::npos) << "runs apart by a blank line";
    const LoadedLog log = LoadDataLog(written.text);
    EXPECT_EQ(log.Problem, "");
    EXPECT_EQ(log.Full, c.log_size == 1);
    EXPECT_EQ(log.StatusByteCount, c.status_bytes);
    EXPECT_EQ(log.HeaderText, std::string("Date :12-21-2026 Time :10:00:00, ") + c.ecm + ", " +
                                  (c.log_size == 1 ? "big" : "small"));
    // 10:00:00 as seconds of the day: 10 x 3600.
    EXPECT_EQ(log.StartTime, 36000.0f);
    EXPECT_FALSE(log.MoreRecords);
    ASSERT_EQ(log.Points.size(), written.values.size());
    for (std::size_t p = 0; p < log.Points.size(); ++p) {
      if (p > 0) {  // the closing record of a run has its last record's time
        EXPECT_GE(log.Points[p].Time, log.Points[p - 1].Time) << "point " << p;
      }
      for (int v = 1; v <= 25; ++v)
        ASSERT_NEAR(util::At(log.Points[p].Values, v), util::At(written.values[p], v),
                    PictureTolerance(util::At(written.pictures, v)))
            << "point " << p << " value " << 63 + v;
    }
    // Strictly later, unlike the check between neighbours above: point 7 closes the first run and
    // point 8 is the second run's first record.
    EXPECT_GT(log.Points[8].Time, log.Points[7].Time) << "the second run goes on in time";
    EXPECT_GE(log.Points.front().Time, 36000.0f);
    EXPECT_LT(log.Points.back().Time, 36000.0f + 60);
  }
}

// The lines of `text` with their CR LF, so that a line can be changed and put back.
std::vector<std::string> SplitKeepingEnds(const std::string& text) {
  // A blank line comes out as an element holding just CR LF, a last line without an end is kept as
  // it is, and empty text gives no lines.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    const std::size_t stop = end == std::string::npos ? text.size() : end + 2;
    lines.push_back(text.substr(start, stop - start));
    start = stop;
  }
  return lines;
}

// Adds nothing between the lines, so joining what SplitKeepingEnds returned gives the same text
// again.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

TEST(LogLoader, FaultsKeepTheRecordsBeforeThemAndSayWhereTheyAre) {
  // Lines 1-2 the header, 3-6 the records (the last the closing one), 7 empty.
  const std::string abbreviated = WriteLog(2, 0, 1, 3).text;
  const std::string full = WriteLog(2, 1, 1, 3).text;
  const auto lines = SplitKeepingEnds(abbreviated);
  ASSERT_EQ(lines.size(), 7U) << "four records and the blank line after the run";
  const auto with_line = [&](std::size_t index, const std::string& text) {
    auto changed = lines;
    changed[index] = text;
    return Join(changed);
  };
  const std::string record = lines[3];
  const std::size_t last_comma = record.rfind(',');
  const std::size_t first_comma = record.find(',');

  const struct {
    const char* what;
    std::string text;
    std::size_t points;
    std::string problem;
  } cases[] = {
      {"last line cut short", abbreviated.substr(0, abbreviated.size() - 5), 3,
       "line 6: the last record is cut short"},
      {"a column too few", with_line(3, record.substr(0, last_comma) + "\r\n"), 1,
       "line 4: 25 columns, but an Abbreviated ECM 730 log has 26"},
      {"a column too many", with_line(4, record.substr(0, record.size() - 2) + ",1\r\n"), 2,
       "line 5: 27 columns, but an Abbreviated ECM 730 log has 26"},
      {"text for a number",
       with_line(3, record.substr(0, first_comma + 1) + "abc" +
                        record.substr(record.find(',', first_comma + 1))),
       1, "line 4, column 2: \"abc\" is not a number"},
      {"long text for a number", with_line(4, std::string(300, 'x') + record.substr(first_comma)),
       2, "line 5, column 1: \"xxxxxxxxxxxxxxxx...\" is not a number"},
      {"a number beyond single precision", with_line(4, "1e39" + record.substr(first_comma)), 2,
       "line 5, column 1: \"1e39\" is out of range"},
      {"header of another ECM type",
       [&] {
         std::string text = full;
         text.replace(text.find(", 730,"), 6, ", 165,");
         return text;
       }(),
       0, "line 3: 249 columns, but a Full ECM 165 log has 217 (a Full ECM 730 log has 249)"},
      {"unknown ECM",
       [&] {
         std::string text = abbreviated;
         text.replace(text.find(", 730,"), 6, ", 999,");
         return text;
       }(),
       0, "line 1: \"999\" is not an ECM type the program knows"},
      {"no start time", "Date :12-21-2026 Time :10-00-00, 730, small\r\n" + lines[1] + record, 0,
       "line 1: the header has no start time \"Time :hh:mm:ss\""},
      {"header of a log without ECM type", "Date :12-21-2026 Time :10:00:00, small\r\n", 0,
       "line 1: the header does not name the ECM type and the log size"},
      {"header line 1 only", lines[0].substr(0, lines[0].size() - 2), 0,
       "line 2: the column names are missing"},
      {"no records", lines[0] + lines[1] + "\r\n\r\n", 0, "The log holds no records"},
      {"empty", "", 0, "The log is empty"},
  };
  for (const auto& c : cases) {
    const LoadedLog log = LoadDataLog(c.text);
    EXPECT_EQ(log.Points.size(), c.points) << c.what;
    EXPECT_EQ(log.Problem, c.problem) << c.what;
    // A problem has to fit on one line, whatever the log held; hence also the case of 300 letters,
    // quoted shortened.
    EXPECT_EQ(log.Problem.find('\n'), std::string::npos) << c.what;
  }
}

// A value too big for its picture is written with the picture's "%" before it; the loader
// reads the number that follows, in ordinary or exponent form.
TEST(LogLoader, AValueThatOverflowedItsPictureLoadsBackAsItsNumber) {
  // The exponent form keeps as many digits as the field has room for.
  const struct { float big, tolerance; } cases[] = {{123456.7f, 0.5f}, {4.4e12f, 5e11f}};
  // A value read back as 4e12 is 4e11 away from 4.4e12 and still passes, so one leading digit is
  // enough for the second case.
  for (const auto& [big, tolerance] : cases) {
    SCOPED_TRACE(big);
    config::Settings s = test::FixtureSettings(2, "GM122101.csv");
    s.LogSize = 0;
    test::ProgramFixture f;
    f.Prepare(s, test::FormFile::kShipped);
    ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
    ASSERT_EQ(f.StartLogging(), "");
    // Slot 64 is value 1. It is set before LogCycle so that the record written there carries it.
    util::At(f.program.decode.ValueTable, 64) = big;
    ASSERT_EQ(f.LogCycle(), "");
    ASSERT_EQ(f.StopLogging(), "");
    const std::string text = test::ReadText(f.dir / "GM122101.csv");
    // Shows that the value did overflow its picture; without it the test could pass on a number
    // that simply fitted.
    ASSERT_NE(text.find('%'), std::string::npos) << text;
    const LoadedLog log = LoadDataLog(text);
    EXPECT_EQ(log.Problem, "");
    // The record from LogCycle and the closing one from StopLogging.
    ASSERT_EQ(log.Points.size(), 2U);
    EXPECT_NEAR(util::At(log.Points[0].Values, 1), big, tolerance);
  }
}

TEST(LogLoader, LoadsTheFirstThousandRecords) {
  const auto lines = SplitKeepingEnds(WriteLog(1, 1, 1, 1).text);
  std::string text = lines[0] + lines[1];
  // One record repeated, 500 times more than the loader takes.
  for (int i = 0; i < 1500; ++i) text += lines[2];
  const LoadedLog log = LoadDataLog(text);
  EXPECT_EQ(log.Problem, "");
  EXPECT_EQ(log.Points.size(), 1000U);
  EXPECT_TRUE(log.MoreRecords);
  // Only the first 1000 are read: a fault after them goes unseen.
  const LoadedLog faulty = LoadDataLog(text + "garbage\r\n");
  EXPECT_EQ(faulty.Problem, "");
  EXPECT_EQ(faulty.Points.size(), 1000U);
}

// A log read from a source: the header and the first records only, so a log of any size
// (here 64 MiB that are never made) loads in the same memory and as the text would.
class EndlessLog final : public logging::ByteSource {
 public:
  // The text is head followed by record over and over, cut off at size bytes, even within a
  // record. The record must not be empty if size goes beyond head, since Read divides by its
  // length.
  EndlessLog(std::string head, std::string record, std::size_t size)
      : head_(std::move(head)), record_(std::move(record)), size_(size) {}
  // Fills the whole span unless the end comes first; at the end got stays 0. at_ carries the
  // position from one call to the next.
  os::FileResult Read(std::span<char> into, std::size_t& got) override {
    got = 0;
    while (got < into.size() && at_ < size_) {
      // With a head of 100 bytes and a record of 40, position 150 gives (150 - 100) % 40 = 10, the
      // record's eleventh character.
      const std::size_t r = at_ < head_.size() ? at_ : (at_ - head_.size()) % record_.size();
      into[got++] = at_ < head_.size() ? head_[r] : record_[r];
      ++at_;
    }
    return {};
  }
  os::FileResult Rewind() override {
    at_ = 0;
    return {};
  }
  // The position, which is the number of bytes handed out since the last Rewind.
  std::size_t Read() const { return at_; }

 private:
  std::string head_, record_;
  std::size_t size_, at_ = 0;
};

TEST(LogLoader, ALogOfAnySizeLoadsItsFirstThousandRecordsFromASource) {
  const auto lines = SplitKeepingEnds(WriteLog(2, 1, 1, 1).text);
  EndlessLog source(lines[0] + lines[1], lines[2], std::size_t{64} << 20);
  const LoadedLog log = LoadDataLog(source);
  EXPECT_EQ(log.Problem, "");
  EXPECT_EQ(log.Points.size(), 1000U);
  EXPECT_TRUE(log.MoreRecords);
  EXPECT_LT(source.Read(), std::size_t{4} << 20);  // a few buffers, not the log

  // Thirty whole records and a piece of 20 characters without a line end, so both ways of loading
  // meet a fault after good records.
  std::string text = lines[0] + lines[1];
  for (int i = 0; i < 30; ++i) text += lines[2];
  text += lines[2].substr(0, 20);  // cut short
  logging::TextSource small(text);
  const LoadedLog from_source = LoadDataLog(small);
  const LoadedLog from_text = LoadDataLog(text);
  EXPECT_EQ(from_source.Problem, from_text.Problem);
  // Keeps the comparison above from passing on two empty problems.
  EXPECT_NE(from_source.Problem, "");
  EXPECT_EQ(from_source.Points.size(), from_text.Points.size());
  EXPECT_EQ(from_source.HeaderText, from_text.HeaderText);
}

}  // namespace
}  // namespace gmecm::plotter
