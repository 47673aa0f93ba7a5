#include "shell/plot_command.hpp"

#include <optional>

#include "config/settings.hpp"
#include "decode/ecm_profile.hpp"
#include "logging/forms.hpp"
#include "os/files.hpp"
#include "os/safe_file.hpp"
#include "pictures/png_image.hpp"
#include "plotter/log_file.hpp"
#include "plotter/log_loader.hpp"
#include "plotter/plot_layout.hpp"
#include "plotter/plot_picture.hpp"
#include "plotter/plot_view.hpp"
#include "shell/options.hpp"
#include "util/printable.hpp"
#include "video/graphics_screen.hpp"

namespace gmecm::shell {
namespace {

constexpr std::string_view kDefaultLayout = "DEFAULT.PLT";
// A plot layout is a few lines: a larger file is no layout.
constexpr std::size_t kMaxLayoutBytes = std::size_t{1} << 16;

// One message on stderr: nothing of a name or a file's bytes reaches the terminal raw.
void Say(std::FILE* err, const std::string& text) {
  std::fputs(("gmecm plot: " + util::Printable(text) + "\n").c_str(), err);
}

struct PlotArguments {
  std::string log, layout, png;
};

// Nothing when the arguments are wrong (said on `err`) or were --help (done on `out`);
// `status` says which.
std::optional<PlotArguments> ParsePlotArguments(const std::vector<std::string>& args,
                                                std::FILE* out, std::FILE* err, int& status) {
  PlotArguments parsed;
  std::string error;
  for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(PlotHelpText().c_str(), out);
      status = kPlotExitOk;
      return std::nullopt;
    }
    if (OptionMatches(arg, "--layout")) {
      TakeOptionValue(args, i, "--layout", parsed.layout, error);
    } else if (OptionMatches(arg, "--png")) {
      TakeOptionValue(args, i, "--png", parsed.png, error);
    } else if (arg.starts_with("-") && arg != "-") {
      error = "unknown option '" + arg + "'";
    } else if (parsed.log.empty()) {
      parsed.log = arg;
    } else {
      error = "one data log at a time, not also '" + arg + "'";
    }
  }
  if (error.empty() && parsed.log.empty()) error = "name the data log to plot";
  if (!error.empty()) {
    Say(err, error);
    std::fputs("Try 'gmecm plot --help' for more information.\n", err);
    status = kPlotExitUsage;
    return std::nullopt;
  }
  return parsed;
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The file's text; nothing when it is not there or cannot be read (said on `err`).
std::optional<std::string> ReadNamed(const std::filesystem::path& work_dir, const std::string& name,
                                     std::size_t max_bytes, std::FILE* err) {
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
  const plotter::PlotLayout layout = plotter::ParsePlotLayout(*text, problems);
  for (const std::string& problem : problems) Say(err, name + ": " + problem);
  return layout;
}

// The labels and pictures of the log's ECM type, with the units the settings of the folder
// ask for; problems of the form file are warnings.
logging::FormTables FormsOfLog(const plotter::LoadedLog& log, const std::filesystem::path& work_dir,
                               std::FILE* err) {
  logging::FormTables forms;
  const decode::EcmProfile* ecm = nullptr;
  for (const decode::EcmProfile& profile : decode::EcmProfiles())
    if (log.StatusByteCount == profile.StatusByteCount) ecm = &profile;
  if (ecm == nullptr) return forms;  // no header to tell: no labels
  const logging::FormFileReport report =
      logging::LoadFormFile(ecm, logging::FormSearchDirs(work_dir), forms);
  for (const std::string& problem : report.problems) Say(err, problem);
  if (!report.ok() && report.problems.empty())
    Say(err, "the form file " + std::string(ecm->FormFileName) +
                 " could not be read: the fields have no labels");
  if (report.complete) {
    config::Settings settings;
    if (os::FileExists(config::SettingsFilePath(work_dir))) {
      const config::SettingsFileResult read = config::LoadSettings(settings, work_dir);
      if (!read.ok()) Say(err, read.Message());
    }
    logging::AppendUnitSuffixes(forms, *ecm, settings.TempUnit == 0 ? 0 : 1,
                                settings.SpeedUnit == 0 ? 0 : 1);
  }
  return forms;
}

}  // namespace

std::string PlotHelpText() {
  return "Usage: gmecm plot LOG.csv [--layout FILE.plt] [--png OUT.png]\n"
         "Draws a data log as the plotter first shows it (auto-scaled, the marker on the first\n"
         "record) and writes the picture as a 640 x 480 PNG.\n"
         "\n"
         "  --layout FILE.plt  the plot layout (default: DEFAULT.PLT in the current folder;\n"
         "                     without one, the first six values, 64-69, are plotted)\n"
         "  --png OUT.png      the picture's file, which must not exist yet (default: beside\n"
         "                     the log, its name with -1.png, -2.png, ...: the first free one)\n"
         "\n"
         "The log is found as typed, else as the one file whose name matches it ignoring case.\n"
         "A fault in the log is told and the records before it are drawn. The path of the\n"
         "picture goes to stdout. Exit status 0 when it was written, 1 when it was not, 2 for\n"
         "a mistake in the arguments.\n";
}

int RunPlot(const std::vector<std::string>& args, const std::filesystem::path& work_dir,
            std::FILE* out, std::FILE* err) {
  int status = kPlotExitOk;
  const std::optional<PlotArguments> parsed = ParsePlotArguments(args, out, err, status);
  if (!parsed) return status;

  const std::optional<std::filesystem::path> log_path = plotter::FindLogFile(work_dir, parsed->log);
  if (!log_path) {
    Say(err, "there is no data log " + parsed->log);
    return kPlotExitFailed;
  }
  const std::optional<plotter::PlotLayout> layout = ReadLayout(work_dir, parsed->layout, err);
  if (!layout) return kPlotExitFailed;
  const os::FileBytes file = os::ReadFileBytes(*log_path);
  if (!file.result.ok) {
    Say(err, file.result.message);
    return kPlotExitFailed;
  }
  const plotter::LoadedLog log = plotter::LoadDataLog(Text(file.bytes));
  if (!log.Problem.empty()) Say(err, parsed->log + ": " + log.Problem);
  if (log.Points.empty()) Say(err, parsed->log + " holds no record: the picture has no curves");

  const logging::FormTables forms = FormsOfLog(log, work_dir, err);
  const plotter::PlotPoints points = plotter::PointsOfLog(log, *layout);
  const plotter::PlotView view = plotter::FirstFileView(points, layout->FieldCount);
  video::GraphicsScreen g;
  plotter::DrawPlotFrame(g, view,
                         {*layout, points, forms, plotter::PlotSource::kFile, nullptr, "", ""});

  std::filesystem::path written;
  if (!parsed->png.empty()) {
    // A new file only, through the one way to write a file.
    const os::SaveCheck check = os::CheckSaveName(work_dir, parsed->png, os::FileKind::kPicture);
    if (!check.result.ok) {
      Say(err, check.result.message);
      return kPlotExitFailed;
    }
    if (check.exists || os::NameTaken(check.path)) {
      Say(err, parsed->png + " is there already: name another picture or remove it");
      return kPlotExitFailed;
    }
    const os::FileResult result = pictures::WritePng(g, check.path);
    if (!result.ok) {
      Say(err, result.message);
      return kPlotExitFailed;
    }
  } else {
    const plotter::PictureWritten picture = plotter::WritePlotPicture(
        g, log_path->parent_path(), plotter::PictureStem(log_path->filename().string()));
    if (!picture.result.ok) {
      Say(err, picture.result.message);
      return kPlotExitFailed;
    }
    // (said in the words the log was named in)
    written = std::filesystem::path(parsed->log).parent_path() / picture.path.filename();
  }
  std::fprintf(out, "%s\n",
               util::Printable(parsed->png.empty() ? written.string() : parsed->png).c_str());
  return kPlotExitOk;
}

}  // namespace gmecm::shell
