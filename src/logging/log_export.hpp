#pragma once
// A tidy copy of a data log for log viewers and spreadsheets (`gmecm export`): one header
// row of "Name (unit)" columns, an absolute ISO 8601 time column beside the elapsed time,
// numbers without their padding, a value that overflowed its picture ("%...") as an empty
// cell, and a run column when the log holds more than one run (append mode). The
// program's own logs keep their format; this only reads them.
//
// The copy streams: the log is read twice through logging::LogReader's fixed buffer (the
// first time to learn how many runs it holds, and where it stops), and the rows go out in
// pieces of kExportChunkBytes, so memory stays flat however large the log is. A log that
// stops at a fault (a last record cut short, a line that is no record) is copied up to the
// fault: its complete records before it go out, and the fault comes back as a warning.

#include <cstddef>
#include <string>
#include <string_view>

#include "logging/log_reader.hpp"

namespace gmecm::logging {

// The rows are handed to the sink in pieces of about this size.
inline constexpr std::size_t kExportChunkBytes = std::size_t{256} << 10;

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
  // Why the copy is not whole: the text is not a data log, a read failed, or the sink
  // refused the text (output_failed). Empty when it is.
  std::string error;
  bool output_failed = false;
  // The log stopped at a fault before its end, which this says; the records before it were
  // copied.
  std::string warning;
  bool ok() const { return error.empty(); }
};

// "Engine speed RPM" -> "Engine speed (RPM)", "Coolant temp deg F" -> "Coolant temp (deg F)",
// "Elapsed(s)" -> "Elapsed (s)"; a label without a known unit at its end stays as it is.
std::string LabelWithUnit(std::string_view label);

// The tidy copy of the data log that `log` holds, to `out`.
ExportResult ExportDataLog(ByteSource& log, TextSink& out);

// The tidy copy of the data log `log` (the program's CSV: the date line, the column
// line, records, an empty line after each run), in the result's text.
ExportResult ExportDataLog(std::string_view log);

}  // namespace gmecm::logging
