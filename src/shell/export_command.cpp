#include "shell/export_command.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>

#include "logging/log_export.hpp"
#include "platform/files.hpp"
#include "platform/safe_file.hpp"

namespace gmecm::shell {

std::string ExportHelpText() {
  return "Usage: gmecm export LOG.csv [-o OUT.csv]\n"
         "Writes a tidy copy of a data log for log viewers and spreadsheets: one header row\n"
         "of \"Name (unit)\" columns, an ISO 8601 Time column beside Elapsed (s), numbers\n"
         "without padding (a value that overflowed its picture is an empty cell), and a\n"
         "Run column when the log holds several runs. Without -o the copy goes to stdout.\n";
}

int RunExport(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  std::string input, output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(ExportHelpText().c_str(), out);
      return 0;
    }
    if (arg == "-o" || arg == "--output") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        std::fprintf(err, "gmecm export: option %s needs a file name\n", arg.c_str());
        return 2;
      }
      output = args[++i];
    } else if (arg.starts_with("-") && arg != "-") {
      std::fprintf(err, "gmecm export: unknown option '%s'\n", arg.c_str());
      return 2;
    } else if (input.empty()) {
      input = arg;
    } else {
      std::fprintf(err, "gmecm export: one data log at a time, not also '%s'\n", arg.c_str());
      return 2;
    }
  }
  if (input.empty()) {
    std::fprintf(err,
                 "gmecm export: name the data log to export\n"
                 "Try 'gmecm export --help' for more information.\n");
    return 2;
  }

  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(err, "gmecm export: cannot read %s\n", input.c_str());
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const logging::ExportResult result = logging::ExportDataLog(text.str());
  if (!result.ok()) {
    std::fprintf(err, "gmecm export: %s: %s\n", input.c_str(), result.error.c_str());
    return 1;
  }
  if (output.empty()) {
    std::fputs(result.text.c_str(), out);
    std::fflush(out);
  } else {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(result.text.data());
    const platform::FileResult r = platform::WriteFileAtomically(
        output, std::span<const std::uint8_t>(bytes, result.text.size()));
    if (!r.ok) {
      std::fprintf(err, "gmecm export: %s\n", r.message.c_str());
      return 1;
    }
  }
  if (result.overflowed > 0)
    std::fprintf(err,
                 "gmecm export: %d value%s did not fit %s picture in the log and %s left "
                 "empty\n",
                 result.overflowed, result.overflowed == 1 ? "" : "s",
                 result.overflowed == 1 ? "its" : "their", result.overflowed == 1 ? "is" : "are");
  return 0;
}

}  // namespace gmecm::shell
