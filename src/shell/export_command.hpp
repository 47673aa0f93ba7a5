#pragma once
// `gmecm export LOG.csv [-o OUT.csv]`: the tidy copy of a data log (logging/log_export),
// to OUT.csv (replaced whole, never half-written) or to stdout; warnings and errors on
// stderr. Exit status 0, 1 when the log cannot be read or the copy written, 2 for a
// mistake in the arguments.

#include <cstdio>
#include <string>
#include <vector>

namespace gmecm::shell {

int RunExport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

std::string ExportHelpText();

}  // namespace gmecm::shell
