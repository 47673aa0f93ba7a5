#pragma once
// A tidy copy of a data log for log viewers and spreadsheets (`gmecm export`), in one of two
// formats. The program's own logs keep their format; this only reads them.
//
//   CSV   one header row of "Name (unit)" columns, an absolute ISO 8601 time column beside
//         the elapsed time, numbers without their padding, a value that overflowed its
//         picture ("%...") as an empty cell, a run column when the log holds more than one
//         run (append mode), and at the end a Mark column (the numbers of the marks that
//         stand at the record, logging/log_marks) and a Gap column (the seconds since the
//         record before, where the link was lost between them)
//   MSL   the log viewers' tab-separated text: two quoted title lines, a row of names, a
//         row of units, then one row a record with Time in seconds from the first record;
//         marks and gaps as the format's marker lines ("MARK 001 - ..."): a gap's before the
//         record after it, a mark's after the record it stands at
//
// A gap: within a run, a step in Elapsed more than kGapPaces times the log's pace (the median
// step between its records: the UpdateTime the log was taken at, as far as the ECM kept up)
// and more than the pace and kGapSeconds. A link lost to a silent ECM takes two failed
// exchanges of 0.6 s time-out each at least; a damaged reply or a slow turn, which stretch a
// fast log's steps to three paces and more, stays under it, and so does the time between
// two runs (logging was off).
//
// The copy streams: the log is read twice through logging::LogReader's fixed buffer (the
// first time to learn how many runs it holds, and where it stops), and the rows go out in
// pieces of kExportChunkBytes, so memory stays flat however large the log is. A log that
// stops at a fault (a last record cut short, a line that is no record) is copied up to the
// fault: its complete records before it go out, and the fault comes back as a warning.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/log_reader.hpp"

namespace gmecm::logging {

// The rows are handed to the sink in pieces of about this size.
inline constexpr std::size_t kExportChunkBytes = std::size_t{256} << 10;
// A step in Elapsed over this many times the log's pace, and over the pace and this many
// seconds, is a lost link's gap.
inline constexpr double kGapPaces = 2.5;
inline constexpr double kGapSeconds = 1.0;

// The least step that is a gap at `pace` (the median step); 0 (none) without a pace.
inline double GapStepOf(double pace) {
  return pace > 0 ? std::max(pace * kGapPaces, pace + kGapSeconds) : 0;
}

// The steps between a log's records within its runs, to the millisecond (a fixed table), for
// their median: the log's pace.
class StepCounts {
 public:
  void Add(double step);  // a step of 0 or less (a repeated or earlier time) is no step
  double Median() const;  // seconds; 0 without a step
  // The least step that is a lost link's gap at this pace; 0 (none) without a pace.
  double GapStep() const { return GapStepOf(Median()); }

 private:
  static constexpr std::size_t kMost = 60'000;  // a minute; longer steps count as one
  std::vector<std::int64_t> counts_ = std::vector<std::int64_t>(kMost + 1, 0);
  std::int64_t total_ = 0;
};

enum class ExportFormat { kCsv, kMsl };

struct ExportOptions {
  ExportFormat format = ExportFormat::kCsv;
  std::string log_name;  // the log's file name, for the MSL title
  // The text of the log's marks file, when it has one, and the file's name for words.
  std::optional<std::string> marks_text;
  std::string marks_name;
};

// Where the export's text goes.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // False when the text could not be written; Failure() then says why.
  virtual bool Write(std::string_view text) = 0;
  virtual std::string Failure() const = 0;
};

struct ExportResult {
  std::string text;    // ExportDataLog(std::string_view) alone: the tidy CSV, LF line ends
  int records = 0;     // record rows written
  int runs = 0;        // log runs found
  int overflowed = 0;  // values that overflowed their picture, left empty
  int marks = 0;       // marks placed on records
  int gaps = 0;        // lost-link gaps found
  double pace = 0;     // the log's median step between records, seconds (0: under two)
  // Why the copy is not whole: the text is not a data log, a read failed, or the sink
  // refused the text (output_failed). Empty when it is.
  std::string error;
  bool output_failed = false;
  // The log stopped at a fault before its end, which this says (the records before it were
  // copied); and what was wrong with its marks (another log's, past its last record).
  std::string warning;
  bool ok() const { return error.empty(); }
};

// "Engine speed RPM" -> "Engine speed (RPM)", "Coolant temp deg F" -> "Coolant temp (deg F)",
// "Elapsed(s)" -> "Elapsed (s)"; a label without a known unit at its end stays as it is
// ("Block learn (BLM)", whose brackets name no unit).
std::string LabelWithUnit(std::string_view label);

// A label's name and unit: {"Engine speed", "RPM"}; a label without a unit keeps its whole
// name, with "count" for its unit where it counts ("Knock counts"), else none.
struct NameAndUnit {
  std::string name, unit;
};
NameAndUnit SplitLabel(std::string_view label);

// The tidy copy of the data log that `log` holds, to `out`.
ExportResult ExportDataLog(ByteSource& log, TextSink& out, const ExportOptions& options = {});

// The tidy copy of the data log `log` (the program's CSV: the date line, the column
// line, records, an empty line after each run), in the result's text.
ExportResult ExportDataLog(std::string_view log, const ExportOptions& options = {});

}  // namespace gmecm::logging
