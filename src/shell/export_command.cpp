#include "shell/export_command.hpp"

#include <optional>

#include "logging/log_export.hpp"
#include "os/safe_file.hpp"
#include "os/stream_file.hpp"
#include "util/printable.hpp"

namespace gmecm::shell {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct ExportArguments {
  std::string input, output;
  bool force = false;
};

// One message on stderr: nothing of a name or a file's bytes reaches the terminal raw.
void Say(std::FILE* err, const std::string& text) {
  std::fputs(("gmecm export: " + util::Printable(text) + "\n").c_str(), err);
}

std::string Quoted(const std::string& name) {
  return "'" + util::Printable(name) + "'";
}

// Nothing when the arguments are wrong (said on `err`) or were --help (done on `out`);
// `status` says which.
std::optional<ExportArguments> ParseExportArguments(const std::vector<std::string>& args,
                                                    std::FILE* out, std::FILE* err, int& status) {
  ExportArguments parsed;
  auto usage = [&](const std::string& words) {
    Say(err, words);
    status = kExitUsage;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(ExportHelpText().c_str(), out);
      status = kExitOk;
      return std::nullopt;
    }
    if (arg == "-o" || arg == "--output") {
      if (i + 1 >= args.size() || args[i + 1].empty())
        return usage("option " + arg + " needs a file name");
      parsed.output = args[++i];
    } else if (arg == "-f" || arg == "--force") {
      parsed.force = true;
    } else if (arg.starts_with("-") && arg != "-") {
      return usage("unknown option " + Quoted(arg));
    } else if (parsed.input.empty()) {
      parsed.input = arg;
    } else {
      return usage("one data log at a time, not also " + Quoted(arg));
    }
  }
  if (parsed.input.empty()) {
    Say(err, "name the data log to export");
    std::fputs("Try 'gmecm export --help' for more information.\n", err);
    status = kExitUsage;
    return std::nullopt;
  }
  return parsed;
}

// The export into a new file, put in place whole once it is complete.
class FileSink final : public logging::TextSink {
 public:
  explicit FileSink(os::FileWriter& file) : file_(file) {}
  bool Write(std::string_view text) override {
    failure_ = file_.Write(text);
    return failure_.ok;
  }
  std::string Failure() const override { return failure_.message; }

 private:
  os::FileWriter& file_;
  os::FileResult failure_;
};

// The export to standard output, written straight to its descriptor.
class DescriptorSink final : public logging::TextSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  bool Write(std::string_view text) override {
    error_ = os::WriteToDescriptor(fd_, text);
    return error_ == 0;
  }
  std::string Failure() const override {
    return "cannot write to standard output: " + os::ErrorText(error_);
  }

 private:
  int fd_;
  int error_ = 0;
};

}  // namespace

std::string ExportHelpText() {
  return "Usage: gmecm export LOG.csv [-o OUT.csv [--force]]\n"
         "Writes a tidy copy of a data log for log viewers and spreadsheets: one header row\n"
         "of \"Name (unit)\" columns, an ISO 8601 Time column beside Elapsed (s), numbers\n"
         "without padding (a value that overflowed its picture is an empty cell), and a\n"
         "Run column when the log holds several runs. Without -o the copy goes to stdout.\n"
         "\n"
         "  -o, --output OUT.csv  the copy's file, written whole or not at all; an earlier\n"
         "                        export there is replaced only with --force, and no other\n"
         "                        kind of file (a data log, DEFAULT.DAT, ...) is written over\n"
         "  -f, --force           replace an earlier export named by -o\n"
         "\n"
         "A log that stops at a fault (a last record cut short) is copied up to it, with a\n"
         "warning. Exit status 0 when the copy was written, 1 when the log could not be read\n"
         "or the copy not written, 2 for a mistake in the arguments.\n";
}

int RunExport(const std::vector<std::string>& args, const std::filesystem::path& work_dir,
              std::FILE* out, std::FILE* err) {
  int status = kExitOk;
  const std::optional<ExportArguments> parsed = ParseExportArguments(args, out, err, status);
  if (!parsed) return status;

  const std::filesystem::path input_path = work_dir / parsed->input;
  os::InputFile input;
  if (const os::FileResult r = input.Open(input_path); !r.ok) {
    Say(err, r.message);
    return kExitFailed;
  }
  const os::FileIdentity log_identity = input.Identity();

  os::FileWriter file;
  std::optional<FileSink> file_sink;
  std::optional<DescriptorSink> out_sink;
  logging::TextSink* sink = nullptr;
  if (parsed->output.empty()) {
    std::fflush(out);
    const int fd = fileno(out);
    if (os::IdentityOf(fd) == log_identity) {
      Say(err, "standard output is the log " + parsed->input +
                   " itself: the export does not write over its own log");
      return kExitFailed;
    }
    sink = &out_sink.emplace(fd);
  } else {
    const os::SaveCheck check = os::CheckSaveName(work_dir, parsed->output, os::FileKind::kExport);
    if (os::IdentityOf(check.path) == log_identity) {
      Say(err, parsed->output + " is the log " + parsed->input +
                   " itself: the export does not write over its own log");
      return kExitFailed;
    }
    if (!check.result.ok) {
      Say(err, check.result.message);
      return kExitFailed;
    }
    if (check.exists && !parsed->force) {
      Say(err, parsed->output + " is there already: add --force to replace it");
      return kExitFailed;
    }
    if (const os::FileResult r =
            file.Open(check.path, check.exists ? os::Replace::kYes : os::Replace::kNo);
        !r.ok) {
      Say(err, r.message);
      return kExitFailed;
    }
    sink = &file_sink.emplace(file);
  }

  logging::FileSource source(input);
  const logging::ExportResult result = logging::ExportDataLog(source, *sink);
  if (!result.ok()) {
    Say(err, result.output_failed ? result.error : parsed->input + ": " + result.error);
    return kExitFailed;
  }
  if (file.IsOpen()) {
    if (const os::FileResult r = file.Commit(); !r.ok) {
      Say(err, r.message);
      return kExitFailed;
    }
  }
  if (!result.warning.empty()) Say(err, parsed->input + ": " + result.warning);
  if (result.overflowed > 0) {
    const bool one = result.overflowed == 1;
    Say(err, std::to_string(result.overflowed) + (one ? " value" : " values") + " did not fit " +
                 (one ? "its" : "their") + " picture in the log and " + (one ? "is" : "are") +
                 " left empty");
  }
  return kExitOk;
}

}  // namespace gmecm::shell
