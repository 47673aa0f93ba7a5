#pragma once
// Reads a data log back for the plotter: header line 1 says when the log began, for which
// ECM and whether it is Full; line 2 names the columns; every later line is one record, and
// blank lines (between the runs of one file) are passed over. A point is a record's time of
// day (the start time plus its elapsed seconds) and its values 64 to 88.
//
// The file is not trusted. Loading stops at the first fault: a header without a start time
// or a known ECM, a record with too few or too many columns for the header (as when the
// header names another ECM type than the records were written for), an item that is not a
// number, a last line cut short (no line end after it). The complete records before the
// fault are kept, and the fault is told in one line that names the line of the file.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "logging/forms.hpp"
#include "logging/log_reader.hpp"

namespace gmecm::plotter {

inline constexpr int kMaxPlotPoints = 1000;

struct LogPoint {
  float Time = 0;                                               // seconds since midnight
  float Elapsed = 0;                                            // as the record says
  std::array<float, decode::kComputedValueCount + 1> Values{};  // [1..25]: values 64..88
};

struct LoadedLog {
  // The first three items of line 1 (date and time, ECM, size word), as the plotter shows
  // them, joined by ", ".
  std::string HeaderText;
  std::string FirstLine;  // line 1 as it is: the log its marks file names
  float StartTime = 0;    // seconds since midnight
  int StatusByteCount = 0;
  bool Full = false;
  std::vector<LogPoint> Points;  // the first kMaxPlotPoints records at most
  bool MoreRecords = false;      // records beyond those were left unread
  std::string Problem;           // empty, or what was wrong and on which line
};

// The items a record has in a log of `status_byte_count` status bytes.
int RecordColumns(int status_byte_count, bool full);

LoadedLog LoadDataLog(std::string_view contents);
// The same of a log read from `source` as far as the points go: its header and at most
// kMaxPlotPoints + 1 records are read (through logging::LineReader's fixed buffer), so a
// log of any size loads in the same memory. A read that fails is the problem.
LoadedLog LoadDataLog(logging::ByteSource& source);

}  // namespace gmecm::plotter
