#pragma once
// `gmecm cells LOG.csv... [--grid ecm|rpm-load] [--csv OUT.csv] [--png OUT.png]
// [--no-filter]`: the
// fuel-trim cells (decode/cell_statistics) of any number of data logs of one ECM type,
// read as streams (logging/cell_log), printed as a table on stdout; `--csv` writes one row
// per visited cell with a header row that pandas reads; `--png` the table as a picture in
// the PC's colours (a new file only, as `gmecm plot --png`).
//
// A log that stops at a fault (a last record cut short by a power cut) is taken up to it,
// with a warning on stderr; a log that cannot be read at all (missing, not a data log, of
// another ECM type than the first) is told on stderr and left out, and the exit status is
// then 1. The CSV is written through os/safe_file: whole or not at all, over nothing but
// an earlier cell table. Exit status 0 when every log was read and the table written, 1
// otherwise, 2 for a mistake in the arguments.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "decode/cell_statistics.hpp"

namespace gmecm::shell {

inline constexpr int kCellsExitOk = 0;
inline constexpr int kCellsExitFailed = 1;
inline constexpr int kCellsExitUsage = 2;

// Names are taken within `work_dir`, the current folder.
int RunCells(const std::vector<std::string>& args, const std::filesystem::path& work_dir,
             std::FILE* out, std::FILE* err);

std::string CellsHelpText();

// The table of `table` as text (stdout) and as CSV, LF line ends.
std::string CellTableText(const decode::CellTable& table, std::string_view ecm_name);
std::string CellTableCsv(const decode::CellTable& table);

}  // namespace gmecm::shell
