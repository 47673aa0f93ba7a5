#pragma once
// `gmecm export LOG.csv... [-o OUT | -o FOLDER | -] [--format csv|msl] [--force]`: the tidy
// copy of each data log (logging/log_export), in CSV or MSL, with the marks of the log's
// marks file (logging/log_marks) when it has one; warnings and errors on stderr.
//
//   outputs   one log: stdout (no -o, "-o -" or "-"), or OUT; an existing FOLDER takes
//             one copy a log named after it (GM010301-export.csv, GM010301.msl), and so
//             does the log's own folder for several logs without -o; those names go to
//             stdout. Several logs never go to one file or to stdout.
//   names     a log is found as typed, else as the one file whose name matches it ignoring
//             case (as gmecm plot finds it)
//   format    --format, else msl for an OUT ending in ".msl", else csv
//
// A log must be a regular file (a pipe or device is refused, and opening never waits).
// A copy is written through the one way to write a file (os/safe_file): complete or
// not at all, never over the log itself (the same file, by device and inode, under any
// name), never over a file of another kind, and over an earlier export only with --force.
// Standard output that is the log itself is refused too. A log that fails leaves the others
// exported. Exit status 0 (a log that stops at a fault is copied up to it, with a warning),
// 1 when a log cannot be read or a copy written (a full disk, standard output included), 2
// for a mistake in the arguments.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace gmecm::shell {

// Names are taken within `work_dir`, the current folder.
int RunExport(const std::vector<std::string>& args, const std::filesystem::path& work_dir,
              std::FILE* out, std::FILE* err);

std::string ExportHelpText();

}  // namespace gmecm::shell
