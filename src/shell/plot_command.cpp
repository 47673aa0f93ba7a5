/*
 * Turns the arguments after "plot" into PNG pictures of data logs and an exit status. RunPlot
 * parses the arguments, reads one layout for the whole run, then hands each log in turn to
 * PlotOne, which finds the log, streams it through DrawLogPicture and writes the pixels. Messages
 * go to `err` through Say, while `out` carries just the help text and the paths of pictures
 * written, so a script can read it. Helpers report a failure where they meet it and return nothing
 * or a status, so callers pass the failure on without a second message.
 */
#include "shell/plot_command.hpp"

#include <optional>

#include <cmath>

#include "logging/log_marks.hpp"
#include "logging/log_reader.hpp"
#include "os/files.hpp"
#include "os/safe_file.hpp"
#include "os/stream_file.hpp"
#include "pictures/png_image.hpp"
#include "plotter/log_file.hpp"
#include "plotter/log_picture.hpp"
#include "plotter/plot_layout.hpp"
#include "plotter/plot_picture.hpp"
#include "shell/options.hpp"
#include "util/printable.hpp"

namespace gmecm::shell {
namespace {

constexpr std::string_view kDefaultLayout = "DEFAULT.PLT";
// A plot layout is a few lines: a larger file is no layout.
constexpr std::size_t kMaxLayoutBytes = std::size_t{1} << 16;

// One message on stderr: nothing of a name or a file's bytes reaches the terminal raw.
void Say(std::FILE* err, const std::string& text) {
  // The newline is added outside Printable, so only the message itself is converted.
  std::fputs(("gmecm plot: " + util::Printable(text) + "\n").c_str(), err);
}

// What the command line asked for. An empty `layout` or `png` and an unset `from` or `to` mean the
// option was not given; the size starts at the default and changes only when --size parses.
struct PlotArguments {
  std::vector<std::string> logs;
  std::string layout, png;
  std::optional<double> from, to;
  int width = plotter::kLogPictureWidth, height = plotter::kLogPictureHeight;
};

// Reads option numbers by the same rules as the numbers in a log, with the failure flag turned
// into an empty optional.
std::optional<double> ParseNumber(std::string_view text) {
  double value = 0;
  if (!logging::ParseLogNumber(text, value)) return std::nullopt;
  return value;
}

// "1280x720" into width and height within the picture's limits.
bool ParseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  const std::optional<double> w = ParseNumber(text.substr(0, x)),
                              h = ParseNumber(text.substr(x + 1));
  // Only whole numbers pass. A NaN differs from its own floor and fails here; an infinity equals
  // its floor and is stopped by the range check below.
  if (!w || !h || *w != std::floor(*w) || *h != std::floor(*h)) return false;
  // The least height is three quarters of the least width, matching the 4:3 minimum that the
  // --size message prints. The check comes before the casts, so no out-of-range double is
  // converted to int.
  if (*w < plotter::kLeastPictureSide || *w > plotter::kMostPictureSide ||
      *h < plotter::kLeastPictureSide * 3 / 4 || *h > plotter::kMostPictureSide)
    return false;
  // Written only after both sides have passed, so a refused size leaves the caller's values as
  // they were.
  width = static_cast<int>(*w);
  height = static_cast<int>(*h);
  return true;
}

// Nothing when the arguments are wrong (said on `err`) or were --help (done on `out`);
// `status` says which.
std::optional<PlotArguments> ParsePlotArguments(const std::vector<std::string>& args,
                                                std::FILE* out, std::FILE* err, int& status) {
  PlotArguments parsed;
  std::string error;
  // The loop stops at the first mistake, so later arguments cannot replace its message.
  for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
    const std::string& arg = args[i];
    // Help is answered as soon as it is reached, before the checks after the loop, so "plot
    // --help" needs no log.
    if (arg == "-h" || arg == "--help") {
      std::fputs(PlotHelpText().c_str(), out);
      status = kPlotExitOk;
      return std::nullopt;
    }
    std::string value;
    if (OptionMatches(arg, "--layout")) {
      // The result can be ignored: a missing value fills `error`, which ends the loop.
      TakeOptionValue(args, i, "--layout", parsed.layout, error);
    } else if (OptionMatches(arg, "--png")) {
      TakeOptionValue(args, i, "--png", parsed.png, error);
    } else if (OptionMatches(arg, "--from") || OptionMatches(arg, "--to")) {
      const std::string name = OptionMatches(arg, "--from") ? "--from" : "--to";
      if (!TakeOptionValue(args, i, name, value, error)) break;
      const std::optional<double> seconds = ParseNumber(value);
      // Infinity, NaN and negative times are refused; 0, the first record itself, is allowed.
      if (!seconds || !std::isfinite(*seconds) || *seconds < 0)
        error = name + " takes seconds from the first record, not '" + value + "'";
      else
        (name == "--from" ? parsed.from : parsed.to) = *seconds;
    } else if (OptionMatches(arg, "--size")) {
      if (!TakeOptionValue(args, i, "--size", value, error)) break;
      if (!ParseSize(value, parsed.width, parsed.height))
        error = "--size takes WIDTHxHEIGHT from " + std::to_string(plotter::kLeastPictureSide) +
                "x" + std::to_string(plotter::kLeastPictureSide * 3 / 4) + " to " +
                std::to_string(plotter::kMostPictureSide) + "x" +
                std::to_string(plotter::kMostPictureSide) + ", not '" + value + "'";
    } else if (arg.starts_with("-") && arg != "-") {
      // A lone "-" is no option here and falls through to the log names.
      error = "unknown option '" + arg + "'";
    } else {
      parsed.logs.push_back(arg);
    }
  }
  // The checks across arguments run only while `error` is still empty, so the first mistake found
  // is the one told.
  if (error.empty() && parsed.logs.empty()) error = "name the data log to plot";
  // Several logs would all aim at the one named file, and PlotOne refuses a file that exists, so
  // the second log could not be written.
  if (error.empty() && parsed.logs.size() > 1 && !parsed.png.empty())
    error = "--png names one picture: give one log, or none for a picture beside each";
  // Equal times are refused too: --from 10 --to 10 would leave no span to draw.
  if (error.empty() && parsed.from && parsed.to && *parsed.to <= *parsed.from)
    error = "--to must come after --from";
  if (!error.empty()) {
    Say(err, error);
    std::fputs("Try 'gmecm plot --help' for more information.\n", err);
    status = kPlotExitUsage;
    return std::nullopt;
  }
  return parsed;
}

// Copies the bytes one for one into a string, with no decoding or newline conversion.
std::string Text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The file's text; nothing when it is not there or cannot be read (said on `err`).
std::optional<std::string> ReadNamed(const std::filesystem::path& work_dir, const std::string& name,
                                     std::size_t max_bytes, std::FILE* err) {
  // Uses the lookup made for logs, so a layout's name may also differ in case from the file on
  // disk.
  const std::optional<std::filesystem::path> path = plotter::FindLogFile(work_dir, name);
  if (!path) {
    Say(err, "there is no file " + name);
    return std::nullopt;
  }
  const os::FileBytes file = os::ReadFileBytes(*path, max_bytes);
  if (!file.result.ok) {
    Say(err, file.result.message);
    return std::nullopt;
  }
  return Text(file.bytes);
}

// Chooses the layout. Only a missing default file leads to the built-in fallback; a named layout
// that is missing, or a default that is there but cannot be read, returns nothing and ends the
// run.
std::optional<plotter::PlotLayout> ReadLayout(const std::filesystem::path& work_dir,
                                              const std::string& named, std::FILE* err) {
  const std::string name = named.empty() ? std::string(kDefaultLayout) : named;
  if (named.empty() && !plotter::FindLogFile(work_dir, name)) {
    Say(err, "no " + name + " here: " + plotter::FallbackLayoutText());
    return plotter::FallbackPlotLayout();
  }
  const std::optional<std::string> text = ReadNamed(work_dir, name, kMaxLayoutBytes, err);
  if (!text) return std::nullopt;
  std::vector<std::string> problems;
  // Problems in the layout are told but do not stop the plot: whatever ParsePlotLayout made of the
  // text is used.
  const plotter::PlotLayout layout = plotter::ParsePlotLayout(*text, problems);
  for (const std::string& problem : problems) Say(err, name + ": " + problem);
  return layout;
}

}  // namespace

// The default size, the value numbers and the exit statuses are plain text here, so a change to
// the constants or to the fallback layout must be repeated by hand.
std::string PlotHelpText() {
  return "Usage: gmecm plot LOG.csv... [--layout FILE.plt] [--png OUT.png] [--from S] [--to S]\n"
         "                  [--size WxH]\n"
         "Draws the whole of each data log as a PNG picture: every record (each pixel column\n"
         "shows the least and greatest value of the records it covers), a time axis in\n"
         "seconds, each field's scale, a title line, the log's marks and lost-link gaps.\n"
         "\n"
         "  --layout FILE.plt  the fields (default: DEFAULT.PLT in the current folder;\n"
         "                     without one, the first six values, 64-69, are plotted)\n"
         "  --png OUT.png      the picture's file, which must not exist yet (default: beside\n"
         "                     the log, its name with -1.png, -2.png, ...: the first free one)\n"
         "  --from S, --to S   the time drawn, in seconds from the first record\n"
         "  --size WxH         the picture's size (default 1280x720)\n"
         "\n"
         "A log is found as typed, else as the one file whose name matches it ignoring case.\n"
         "A fault in a log is told and the records before it are drawn. The path of each\n"
         "picture goes to stdout. Exit status 0 when every picture was written, 1 when one was\n"
         "not, 2 for a mistake in the arguments.\n";
}

namespace {

// One log's picture; its words on `err`, its path on `out`. The exit status.
int PlotOne(const std::string& name, const PlotArguments& args, const plotter::PlotLayout& layout,
            const std::filesystem::path& work_dir, std::FILE* out, std::FILE* err) {
  const std::optional<std::filesystem::path> log_path = plotter::FindLogFile(work_dir, name);
  if (!log_path) {
    Say(err, "there is no data log " + name);
    return kPlotExitFailed;
  }
  // `input` is declared before the source that reads from it and stays open until the picture is
  // drawn.
  os::InputFile input;
  if (const os::FileResult r = input.Open(*log_path); !r.ok) {
    Say(err, r.message);
    return kPlotExitFailed;
  }
  plotter::LogPictureOptions options;
  options.width = args.width;
  options.height = args.height;
  options.from = args.from;
  options.to = args.to;
  options.layout = layout;
  options.log_name = log_path->filename().string();
  const std::filesystem::path marks_path = logging::MarksPathOf(*log_path);
  options.marks_name = marks_path.filename().string();
  // Marks are optional. A log without a marks file is drawn with no message, and one whose marks
  // cannot be read is drawn without them after a warning.
  if (os::NameTaken(marks_path)) {
    const os::FileBytes marks = os::ReadFileBytes(marks_path, logging::kMaxMarksBytes);
    if (marks.result.ok)
      options.marks_text = Text(marks.bytes);
    else
      Say(err, marks.result.message + ": the log's marks are left out");
  }
  logging::FileSource source(input);
  // An `error` means no picture and fails this log; a `warning` is only told, and the picture is
  // still written. A log with no records also goes on to be written.
  const plotter::LogPicture picture = plotter::DrawLogPicture(source, options);
  if (!picture.ok()) {
    Say(err, name + ": " + picture.error);
    return kPlotExitFailed;
  }
  if (!picture.warning.empty()) Say(err, name + ": " + picture.warning);
  if (picture.records == 0) Say(err, name + " holds no record to draw: the picture has no curves");

  std::filesystem::path written;
  if (!args.png.empty()) {
    // A new file only, through the one way to write a file.
    const os::SaveCheck check = os::CheckSaveName(work_dir, args.png, os::FileKind::kPicture);
    if (!check.result.ok) {
      Say(err, check.result.message);
      return kPlotExitFailed;
    }
    // An existing file is refused, never replaced. The name is checked once more on the resolved
    // path.
    if (check.exists || os::NameTaken(check.path)) {
      Say(err, args.png + " is there already: name another picture or remove it");
      return kPlotExitFailed;
    }
    const os::FileResult result =
        pictures::WritePng(picture.pixels, picture.width, picture.height, check.path);
    if (!result.ok) {
      Say(err, result.message);
      return kPlotExitFailed;
    }
    // Reported as typed, not as the resolved path in `check`.
    written = args.png;
  } else {
    // The folder and stem come from the file that was found, not from the name typed, which may
    // differ in case. WritePlotPicture picks the final name and hands it back in `png.path`.
    const plotter::PictureWritten png = plotter::WritePlotPicture(
        picture.pixels, picture.width, picture.height, log_path->parent_path(),
        plotter::PictureStem(log_path->filename().string()));
    if (!png.result.ok) {
      Say(err, png.result.message);
      return kPlotExitFailed;
    }
    // (said in the words the log was named in)
    written = std::filesystem::path(name).parent_path() / png.path.filename();
  }
  std::fprintf(out, "%s\n", util::Printable(written.string()).c_str());
  return kPlotExitOk;
}

}  // namespace

// The layout is read once, before any log is opened, so a layout that fails gives exit status 1
// with no picture written.
int RunPlot(const std::vector<std::string>& args, const std::filesystem::path& work_dir,
            std::FILE* out, std::FILE* err) {
  int status = kPlotExitOk;
  const std::optional<PlotArguments> parsed = ParsePlotArguments(args, out, err, status);
  if (!parsed) return status;
  const std::optional<plotter::PlotLayout> layout = ReadLayout(work_dir, parsed->layout, err);
  if (!layout) return kPlotExitFailed;
  // A failed log does not stop the ones after it, and a later success does not clear the status:
  // with three logs of which the second fails, two paths are printed and the result is 1.
  for (const std::string& name : parsed->logs)
    if (const int one = PlotOne(name, *parsed, *layout, work_dir, out, err); one != kPlotExitOk)
      status = one;
  return status;
}

}  // namespace gmecm::shell
