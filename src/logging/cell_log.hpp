#pragma once
// A data log's records fed to the fuel-trim cell statistics (decode/cell_statistics), as
// `gmecm cells` reads any number of logs: streamed through logging::LogReader's fixed
// buffer, so that memory stays flat whatever the size of the logs.
//
// Line 1 names the ECM type and the size ("big": Full, with the raw bytes and the status
// bits; "small": Brief, the values 64..88 alone); the values are the last 25 columns, the
// raw bytes 1..63 follow the elapsed time in a Full log. The coolant's unit is the one its
// column label ends with ("C", else F). Each run of the log (and each log) begins a new
// run of the statistics; a value that is no number (one that overflowed its picture) is
// read as none, and a pack whose trims are none is left out (CellStatistics::Unreadable).

#include <optional>
#include <string>

#include "decode/cell_statistics.hpp"
#include "logging/log_reader.hpp"

namespace gmecm::logging {

struct CellLogResult {
  long records = 0;  // records read
  int runs = 0;
  bool full = false;
  // Why nothing of the log was taken: not a data log, an ECM type the program does not
  // know, another type than the logs before it, columns that do not fit its type.
  std::string error;
  // The log stopped at a fault (a last line cut short, ...), which this says; the records
  // before it were taken.
  std::string warning;
  bool ok() const { return error.empty(); }
};

// Feeds every record of `log` to `stats`, which is made for the log's ECM type with
// `filters` when it holds none yet.
CellLogResult AddLogToCells(ByteSource& log, std::optional<decode::CellStatistics>& stats,
                            const decode::CellFilters& filters);

}  // namespace gmecm::logging
