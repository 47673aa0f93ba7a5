/*
 * Feeds data logs to the line reader, the record reader and the export through a source that
 * breaks the text into small reads, and expects results that do not depend on where the breaks
 * fall. DripSource hands out the bytes, and LinesOf drains a LineReader into marked strings that a
 * test can compare whole. Records need an order of calls: the header is read first, then Next
 * moves from record to record. An empty Fault after the last step tells a finished log from a
 * broken one.
 */
#include "logging/log_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logging/log_export.hpp"

namespace gmecm::logging {
namespace {

// A source that hands out its text a few bytes at a time, as a slow disk or a pipe would,
// so that lines and their CR LF ends are split between reads.
class DripSource final : public ByteSource {
 public:
  DripSource(std::string text, std::size_t step) : text_(std::move(text)), step_(step) {}
  os::FileResult Read(std::span<char> into, std::size_t& got) override {
    // The least of the room offered, the step and what is left. At the end of the text this is 0
    // with a successful result, which is how the reader learns that nothing more comes.
    got = std::min({into.size(), step_, text_.size() - at_});
    text_.copy(into.data(), got, at_);
    at_ += got;
    return {};
  }
  os::FileResult Rewind() override {
    at_ = 0;
    return {};
  }

 private:
  std::string text_;
  std::size_t step_;
  std::size_t at_ = 0;
};

std::vector<std::string> LinesOf(ByteSource& source, std::size_t buffer, std::string* fault) {
  LineReader reader(source, buffer);
  std::vector<std::string> lines;
  LineReader::Line line;
  LineReader::Step step;
  // A line whose end was seen is marked with "|", one stopped by the end of the text with "~", so
  // comparing the strings also compares the ended flag.
  while ((step = reader.Next(line)) == LineReader::Step::kLine)
    lines.push_back(std::string(line.text) + (line.ended ? "|" : "~"));
  if (fault != nullptr) *fault = step == LineReader::Step::kFault ? reader.Fault() : "";
  return lines;
}

TEST(LogReader, LinesEndInCrLfLfOrALoneCrHoweverTheReadsSplitThem) {
  const std::string text = "one\r\ntwo\nthree\rfour\r\n\r\nlast";
  const std::vector<std::string> expected = {"one|", "two|", "three|", "four|", "|", "last~"};
  for (const std::size_t step : {1u, 2u, 3u, 5u, 64u}) {
    // The text is 27 bytes long, so the 16-byte buffer cannot hold it whole and has to be refilled
    // on the way.
    for (const std::size_t buffer : {16u, 4096u}) {
      DripSource source(text, step);
      std::string fault;
      EXPECT_EQ(LinesOf(source, buffer, &fault), expected) << step << " " << buffer;
      EXPECT_EQ(fault, "");
    }
  }
  // Nothing follows this CR to show whether it is half of a CR LF. It must still end its line,
  // with no empty line after it.
  DripSource ends_in_cr("a\r", 1);
  EXPECT_EQ(LinesOf(ends_in_cr, 16, nullptr), std::vector<std::string>{"a|"});
}

TEST(LogReader, ALineLongerThanTheBufferIsAFaultNotAnAllocation) {
  DripSource source("short\r\n" + std::string(100, 'x') + "\r\nnext\r\n", 7);
  std::string fault;
  EXPECT_EQ(LinesOf(source, 32, &fault), std::vector<std::string>{"short|"});
  EXPECT_EQ(fault, "line 2 is longer than 32 bytes, which no line of a data log is");
}

TEST(LogReader, RecordsComeWithTheirRunTheirClockAndTheirFieldsTrimmed) {
  // The blank line begins run 2 without a new date or header, and the second date line begins run
  // 3.
  const std::string log =
      "Date :12-21-2026 Time :10:00:00, 165, small\r\n"
      "Elapsed(s), Engine speed RPM,Knock\r\n"
      "     1.0000,  800,  0\r\n"
      "\r\n"
      "    13.5000, +900,%99\r\n"
      "Date :12-22-2026 Time :08:30:00, 165, small\r\n"
      "Elapsed(s), Engine speed RPM,Knock\r\n"
      "     0.2500, 1000,  1\r\n";
  DripSource source(log, 3);
  LogReader reader(source);
  ASSERT_TRUE(reader.ReadHeader()) << reader.Fault();
  EXPECT_EQ(reader.Header().columns,
            (std::vector<std::string>{"Elapsed(s)", "Engine speed RPM", "Knock"}));
  struct Seen {
    int line, run;
    double elapsed;
    std::vector<std::string> fields;
    std::chrono::sys_seconds start;
  };
  std::vector<Seen> seen;
  while (reader.Next()) {
    const LogRecordView& r = reader.Record();
    // The fields are copied into strings, so the list does not depend on what the reader holds
    // after its next step.
    seen.push_back({r.line, r.run, r.elapsed, {r.fields.begin(), r.fields.end()}, r.start});
  }
  EXPECT_EQ(reader.Fault(), "");
  ASSERT_EQ(seen.size(), 3u);
  using std::chrono::sys_days;
  using namespace std::chrono_literals;
  const auto day1 = sys_days(std::chrono::year(2026) / 12 / 21) + 10h;
  const auto day2 = sys_days(std::chrono::year(2026) / 12 / 22) + 8h + 30min;
  EXPECT_EQ(seen[0].line, 3);
  EXPECT_EQ(seen[0].fields, (std::vector<std::string>{"1.0000", "800", "0"}));
  EXPECT_EQ(seen[0].start, day1);
  EXPECT_EQ(seen[1].run, 2);
  EXPECT_EQ(seen[1].elapsed, 13.5);
  // Trimming takes off the spaces and nothing else: "+900" keeps its sign, and "%99" is passed on
  // though it is no plain number.
  EXPECT_EQ(seen[1].fields, (std::vector<std::string>{"13.5000", "+900", "%99"}));
  EXPECT_EQ(seen[2].run, 3);
  EXPECT_EQ(seen[2].start, day2);
  EXPECT_EQ(reader.Records(), 3);
  EXPECT_EQ(reader.Runs(), 3);
}

// The export reads its log through the reader as a stream: the same copy whatever the
// reads hand it, and a log cut short keeps the records before the cut.
TEST(LogReader, TheExportIsTheSameHoweverTheLogComesIn) {
  std::string log =
      "Date :12-21-2026 Time :10:00:00, 165, small\r\nElapsed(s),Engine speed RPM\r\n";
  for (int i = 0; i < 2000; ++i)
    log += "  " + std::to_string(i) + ".2500,  " + std::to_string(800 + i) + "\r\n";
  const ExportResult whole = ExportDataLog(log);
  ASSERT_TRUE(whole.ok()) << whole.error;
  ASSERT_EQ(whole.records, 2000);
  for (const std::size_t step : {1u, 7u, 4096u}) {
    DripSource source(log + "  2000.2", step);
    std::string text;
    struct : TextSink {
      std::string* out = nullptr;
      bool Write(std::string_view piece) override {
        out->append(piece);
        return true;
      }
      std::string Failure() const override { return {}; }
    } sink;
    sink.out = &text;
    const ExportResult streamed = ExportDataLog(source, sink);
    EXPECT_TRUE(streamed.ok()) << streamed.error;
    EXPECT_EQ(text, whole.text) << step;
    EXPECT_EQ(streamed.warning,
              "line 2003: the last record is cut short; the 2000 records before it are exported");
  }
}

}  // namespace
}  // namespace gmecm::logging
