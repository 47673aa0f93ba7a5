#pragma once
// `gmecm export LOG.csv [-o OUT.csv [--force]]`: the tidy copy of a data log
// (logging/log_export), streamed to OUT.csv or to stdout; warnings and errors on stderr.
//
// The log must be a regular file (a pipe or device is refused, and opening never waits).
// OUT.csv is written through the one way to write a file (os/safe_file): complete or
// not at all, never over the log itself (the same file, by device and inode, under any
// name), never over a file of another kind, and over an earlier export only with --force.
// Standard output that is the log itself is refused too. Exit status 0 (a log that stops at
// a fault is copied up to it, with a warning), 1 when the log cannot be read or the copy
// written (a full disk, standard output included), 2 for a mistake in the arguments.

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
