/*
 * Turns the arguments into a list of export jobs and runs them one after another. For each log an
 * output is chosen, checked against the log itself and opened as a sink; the exporter then writes
 * its text through that sink without knowing whether it is a file or standard output. A file is
 * committed only after the export succeeded, so every earlier return leaves it uncommitted. A
 * failed log sets the exit status but does not stop the ones after it.
 */
#include "shell/export_command.hpp"

#include <algorithm>
#include <optional>

#include "logging/log_export.hpp"
#include "logging/log_marks.hpp"
#include "os/safe_file.hpp"
#include "os/stream_file.hpp"
#include "plotter/log_file.hpp"
#include "shell/options.hpp"
#include "util/printable.hpp"

namespace gmecm::shell {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct ExportArguments {
  std::vector<std::string> inputs;
  std::string output;      // -o's name; "-" or empty with one log: standard output
  bool to_stdout = false;  // "-" among the arguments
  bool force = false;
  // Empty until --format or the output's name decides it; the parser fills it before it returns,
  // so ExportOne may dereference it unchecked.
  std::optional<logging::ExportFormat> format;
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
  // Returns nullopt itself, so that a caller can report a mistake and leave the parser in one
  // statement.
  auto usage = [&](const std::string& words) {
    Say(err, words);
    std::fputs("Try 'gmecm export --help' for more information.\n", err);
    status = kExitUsage;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string value, error;
    // Help acts at once: arguments after it are not looked at, while a mistake before it has
    // already ended the run.
    if (arg == "-h" || arg == "--help") {
      std::fputs(ExportHelpText().c_str(), out);
      status = kExitOk;
      return std::nullopt;
    }
    if (arg == "-o" || arg == "--output") {
      // The next argument is taken as it stands, even with a leading dash, which is what lets "-o
      // -" through.
      if (i + 1 >= args.size() || args[i + 1].empty())
        return usage("option " + arg + " needs a file name");
      parsed.output = args[++i];
    } else if (OptionMatches(arg, "--format")) {
      if (!TakeOptionValue(args, i, "--format", value, error)) return usage(error);
      if (value == "csv") {
        parsed.format = logging::ExportFormat::kCsv;
      } else if (value == "msl") {
        parsed.format = logging::ExportFormat::kMsl;
      } else {
        return usage("--format takes csv or msl, not " + Quoted(value));
      }
    } else if (arg == "-f" || arg == "--force") {
      parsed.force = true;
    } else if (arg == "-") {
      parsed.to_stdout = true;
    } else if (arg.starts_with("-")) {
      return usage("unknown option " + Quoted(arg));
    } else {
      parsed.inputs.push_back(arg);
    }
  }
  // Brings "-o -" to the same state as a bare "-", so the checks below and the output choice know
  // only one form.
  if (parsed.output == "-") {
    parsed.output.clear();
    parsed.to_stdout = true;
  }
  if (parsed.inputs.empty()) return usage("name the data log to export");
  if (parsed.to_stdout && !parsed.output.empty())
    return usage("the copy goes to standard output (-) or to " + Quoted(parsed.output) +
                 ", not both");
  if (parsed.to_stdout && parsed.inputs.size() > 1)
    return usage("standard output takes one log's copy: give several logs -o FOLDER");
  // An explicit --format wins over the name. Only the two spellings ".msl" and ".MSL" count, so
  // "run.Msl" gives csv, as does an empty name.
  if (!parsed.format)
    parsed.format = parsed.output.ends_with(".msl") || parsed.output.ends_with(".MSL")
                        ? logging::ExportFormat::kMsl
                        : logging::ExportFormat::kCsv;
  return parsed;
}

// The export into a new file, put in place whole once it is complete.
class FileSink final : public logging::TextSink {
 public:
  // The writer is borrowed: ExportOne opens it before and commits it after, and it must outlive
  // the sink.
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
  // The descriptor is borrowed too and is not closed here.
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
  return "Usage: gmecm export LOG.csv... [-o OUT | -o FOLDER | -] [--format csv|msl] [--force]\n"
         "Writes a tidy copy of each data log for log viewers and spreadsheets.\n"
         "\n"
         "  csv   one header row of \"Name (unit)\" columns, an ISO 8601 Time column beside\n"
         "        Elapsed (s), numbers without padding (a value that overflowed its picture\n"
         "        is an empty cell), a Run column when the log holds several runs, a Mark\n"
         "        column (the marks of GMmmddnn.marks at their records) and a Gap (s) column\n"
         "        (the seconds since the record before, where the link was lost)\n"
         "  msl   tab-separated for log viewers: a names row and a units row, Time in\n"
         "        seconds from the first record, marks and gaps as MARK lines\n"
         "\n"
         "  -o, --output OUT     the copy's file, written whole or not at all; an existing\n"
         "                       FOLDER takes one copy a log, named after it "
         "(GM010301-export.csv,\n"
         "                       GM010301.msl). An earlier export is replaced only with\n"
         "                       --force, and no other kind of file (a data log, ...) ever\n"
         "  -, -o -              the copy to stdout (the default for one log)\n"
         "      --format F       csv (the default) or msl (the default for OUT.msl)\n"
         "  -f, --force          replace earlier exports\n"
         "\n"
         "Several logs without -o: each copy goes beside its log. A log's name is found as\n"
         "typed, else as the one file whose name matches it ignoring case. A log that stops\n"
         "at a fault (a last record cut short) is copied up to it, with a warning. Exit\n"
         "status 0 when every copy was written, 1 when a log could not be read or a copy not\n"
         "written, 2 for a mistake in the arguments.\n";
}

namespace {

// The name of a log's copy in `dir`: "GM010301-export.csv", "GM010301.msl".
std::filesystem::path CopyName(const std::filesystem::path& dir, const std::filesystem::path& log,
                               logging::ExportFormat format) {
  // The added "-export" keeps a CSV copy from taking its own log's name when both lie in one
  // folder: GM010301.csv gives GM010301-export.csv.
  const std::string stem = log.stem().string();
  return dir / (format == logging::ExportFormat::kMsl ? stem + ".msl" : stem + "-export.csv");
}

// The text of the log's marks file, when it has one; a file that cannot be read is said.
void ReadMarksOf(const std::filesystem::path& log_path, logging::ExportOptions& options,
                 std::FILE* err) {
  // The marks are optional: the name is set even when there is no file, and an unreadable file
  // costs a message but not the export.
  const std::filesystem::path path = logging::MarksPathOf(log_path);
  options.marks_name = path.filename().string();
  if (!os::NameTaken(path)) return;
  const os::FileBytes file = os::ReadFileBytes(path, logging::kMaxMarksBytes);
  if (!file.result.ok) {
    Say(err, file.result.message + ": the log's marks are left out");
    return;
  }
  options.marks_text = std::string(file.bytes.begin(), file.bytes.end());
}

struct OneExport {
  std::string input;             // as typed
  std::filesystem::path output;  // empty: standard output
  std::string output_words;      // the output as the user would name it
};

// Exports one log; its words on `err`. The exit status.
int ExportOne(const OneExport& job, const ExportArguments& args,
              const std::filesystem::path& work_dir, std::FILE* out, std::FILE* err) {
  // When no file matches, the name as typed is still tried, so that Open gives the reason for the
  // failure.
  const std::filesystem::path input_path =
      plotter::FindLogFile(work_dir, job.input).value_or(work_dir / job.input);
  os::InputFile input;
  if (const os::FileResult r = input.Open(input_path); !r.ok) {
    Say(err, r.message);
    return kExitFailed;
  }
  // Taken from the opened file and compared with either kind of output, so another path or a link
  // to the same file is recognised as the log.
  const os::FileIdentity log_identity = input.Identity();

  // Declared before the sinks, since file_sink holds a reference to it and is destroyed first.
  os::FileWriter file;
  std::optional<FileSink> file_sink;
  std::optional<DescriptorSink> out_sink;
  logging::TextSink* sink = nullptr;
  if (job.output.empty()) {
    // The sink writes to the descriptor beneath stdio, so text still in the buffer would otherwise
    // come out after the export.
    std::fflush(out);
    const int fd = fileno(out);
    if (os::IdentityOf(fd) == log_identity) {
      Say(err, "standard output is the log " + job.input +
                   " itself: the export does not write over its own log");
      return kExitFailed;
    }
    sink = &out_sink.emplace(fd);
  } else {
    const os::SaveCheck check = os::CheckSaveName(work_dir, job.output, os::FileKind::kExport);
    // Tested before the check's own result, so that naming the log itself gets this message and
    // not a more general refusal.
    if (os::IdentityOf(check.path) == log_identity) {
      Say(err, job.output_words + " is the log " + job.input +
                   " itself: the export does not write over its own log");
      return kExitFailed;
    }
    if (!check.result.ok) {
      Say(err, check.result.message);
      return kExitFailed;
    }
    if (check.exists && !args.force) {
      Say(err, job.output_words + " is there already: add --force to replace it");
      return kExitFailed;
    }
    // Replacing is asked for only when the check saw an earlier file, which --force has allowed by
    // this point.
    if (const os::FileResult r =
            file.Open(check.path, check.exists ? os::Replace::kYes : os::Replace::kNo);
        !r.ok) {
      Say(err, r.message);
      return kExitFailed;
    }
    sink = &file_sink.emplace(file);
  }

  logging::ExportOptions options;
  options.format = *args.format;
  options.log_name = input_path.filename().string();
  ReadMarksOf(input_path, options, err);
  logging::FileSource source(input);
  const logging::ExportResult result = logging::ExportDataLog(source, *sink, options);
  if (!result.ok()) {
    // An output error stands alone, while a fault in reading is prefixed with the log it belongs
    // to.
    Say(err, result.output_failed ? result.error : job.input + ": " + result.error);
    return kExitFailed;
  }
  // The writer is open only for a file output; standard output has nothing to commit.
  if (file.IsOpen()) {
    if (const os::FileResult r = file.Commit(); !r.ok) {
      Say(err, r.message);
      return kExitFailed;
    }
  }
  if (!result.warning.empty()) Say(err, job.input + ": " + result.warning);
  // Overflowed values are told but leave the status at 0, since the copy itself is complete.
  if (result.overflowed > 0) {
    const bool one = result.overflowed == 1;
    Say(err, std::to_string(result.overflowed) + (one ? " value" : " values") + " did not fit " +
                 (one ? "its" : "their") + " picture in the log and " + (one ? "is" : "are") +
                 " left empty");
  }
  return kExitOk;
}

}  // namespace

// Decides for each log where its copy goes, then hands it to ExportOne. The status keeps the last
// failure, and a later success does not reset it.
int RunExport(const std::vector<std::string>& args, const std::filesystem::path& work_dir,
              std::FILE* out, std::FILE* err) {
  int status = kExitOk;
  const std::optional<ExportArguments> parsed = ParseExportArguments(args, out, err, status);
  if (!parsed) return status;

  const bool several = parsed->inputs.size() > 1;
  const std::filesystem::path output_dir =
      parsed->output.empty() ? std::filesystem::path() : work_dir / parsed->output;
  std::error_code ec;
  // With the error code a path that does not exist simply counts as no folder instead of throwing.
  const bool into_folder = !parsed->output.empty() && std::filesystem::is_directory(output_dir, ec);
  if (several && !parsed->output.empty() && !into_folder) {
    Say(err, "several logs go into a folder: " + Quoted(parsed->output) + " is none");
    std::fputs("Try 'gmecm export --help' for more information.\n", err);
    return kExitUsage;
  }
  // Holds only the copies that succeeded, so after a failed export another log may still take the
  // same name.
  std::vector<std::filesystem::path> written;
  for (const std::string& name : parsed->inputs) {
    OneExport job;
    job.input = name;
    // Copies named after their log are said on stdout, as the picture of gmecm plot is.
    bool tell = false;
    if (into_folder || (several && parsed->output.empty())) {
      // The log is looked up here as well, because the copy is named after the file found, whose
      // case can differ from what was typed.
      const std::filesystem::path log =
          plotter::FindLogFile(work_dir, name).value_or(work_dir / name);
      const std::filesystem::path dir = into_folder ? output_dir : log.parent_path();
      job.output = CopyName(dir, log, *parsed->format);
      // Built from the folder as typed, not from the full path, then normalised: "./out" and
      // GM010301.csv are told as "out/GM010301-export.csv".
      job.output_words = (into_folder ? std::filesystem::path(parsed->output)
                                      : std::filesystem::path(name).parent_path()) /
                         job.output.filename();
      job.output_words = std::filesystem::path(job.output_words).lexically_normal().string();
      tell = true;
    } else if (!parsed->output.empty()) {
      job.output = parsed->output;
      job.output_words = parsed->output;
    }
    // Two logs of one name in different folders would write one copy over the other.
    if (!job.output.empty() &&
        std::find(written.begin(), written.end(), job.output) != written.end()) {
      Say(err, job.output_words + " was written from another log of this run: " + name +
                   " is not exported");
      status = kExitFailed;
      continue;
    }
    const int one = ExportOne(job, *parsed, work_dir, out, err);
    if (one != kExitOk) {
      status = one;
      continue;
    }
    // Standard output has an empty name and is not recorded.
    if (!job.output.empty()) written.push_back(job.output);
    if (tell) std::fprintf(out, "%s\n", util::Printable(job.output_words).c_str());
  }
  return status;
}

}  // namespace gmecm::shell
