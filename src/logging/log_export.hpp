#pragma once
// A tidy copy of a data log for log viewers and spreadsheets (`gmecm export`): one header
// row of "Name (unit)" columns, an absolute ISO 8601 time column beside the elapsed time,
// numbers without their padding, a value that overflowed its picture ("%...") as an empty
// cell, and a run column when the log holds more than one run (append mode). The
// program's own logs keep their format; this only reads them.

#include <string>
#include <string_view>

namespace gmecm::logging {

struct ExportResult {
  std::string text;    // the tidy CSV, LF line ends
  int records = 0;     // record rows written
  int runs = 0;        // log runs found
  int overflowed = 0;  // values that overflowed their picture, left empty
  std::string error;   // why the text is not a data log; empty when it is
  bool ok() const { return error.empty(); }
};

// "Engine speed RPM" -> "Engine speed (RPM)", "Coolant temp deg F" -> "Coolant temp (deg F)",
// "Elapsed(s)" -> "Elapsed (s)"; a label without a known unit at its end stays as it is.
std::string LabelWithUnit(std::string_view label);

// The tidy copy of the data log `log` (the program's CSV: the date line, the column
// line, records, an empty line after each run).
ExportResult ExportDataLog(std::string_view log);

}  // namespace gmecm::logging
