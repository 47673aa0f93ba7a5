#include "shell/headless_log.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "config/settings.hpp"
#include "dashboard/dashboard.hpp"
#include "decode/ecm_profile.hpp"
#include "keys/keyboard.hpp"
#include "keys/sleeping_input.hpp"
#include "link/acquisition_cycle.hpp"
#include "link/ecm_finder.hpp"
#include "link/exchange.hpp"
#include "logging/data_log.hpp"
#include "logging/log_cleanup.hpp"
#include "os/clock.hpp"
#include "os/files.hpp"
#include "os/signals.hpp"
#include "peripherals/speaker.hpp"
#include "shell/cycle_wiring.hpp"
#include "shell/link_test_screen.hpp"
#include "shell/load_forms.hpp"
#include "shell/options.hpp"
#include "shell/program.hpp"
#include "shell/settings_editor.hpp"
#include "shell/startup.hpp"
#include "util/printable.hpp"
#include "video/text_screen.hpp"

namespace gmecm::shell {
namespace {

// The whole text must be a number: "15x" uses 2 of its 3 characters and gives nothing. std::stod
// throws on empty or out-of-range text, and it accepts "inf" and "nan", which the finite test
// turns away.
std::optional<double> ParseNumber(const std::string& text) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (used != text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// "20", "-5", "1.5m", "2h": the seconds of any finite number with its unit; nothing for
// anything else.
std::optional<double> DurationValue(const std::string& text) {
  if (text.empty()) return std::nullopt;
  double unit = 1;
  std::string number = text;
  switch (text.back()) {
    case 's':
      unit = 1;
      number.pop_back();
      break;
    case 'm':
      unit = 60;
      number.pop_back();
      break;
    case 'h':
      unit = 3600;
      number.pop_back();
      break;
    default:
      break;
  }
  const std::optional<double> value = ParseNumber(number);
  if (!value) return std::nullopt;
  return *value * unit;
}

// The longest --for: a year. (Its microseconds stay far inside the clock's range.)
constexpr double kLongestDuration = 8760.0 * 3600;

// A limit as a flag's words give it: "0.05", "30".
std::string ShortNumber(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Words for each state of the link an exchange can leave. An echo time-out is said as the
// link test says it: not even the request's echo came back, or the echo came and the ECM
// did not answer. (While the port is away, its own words have said why.)
std::string LinkWords(const link::LinkState& l) {
  const float status = l.LinkStatus;
  if (status != link::kLinkGood && l.Signs.SlowStream()) return std::string(kSlowStreamHint);
  if (status == link::kEchoTimeOut) {
    if (!l.PortReport.empty()) return "no data packs while the port is away";
    return std::string(l.ReplyBytes == 0 ? kNoEchoHint : kNoAnswerHint);
  }
  if (status == link::kDataTimeOut) return "the ECM's reply broke off (data time-out)";
  if (status == link::kChecksumMismatch) return "a reply failed its checksum";
  return "data packs coming";
}

// The error_code form keeps a file that cannot be measured from throwing in the middle of a status
// line.
std::string SizeText(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? std::string("? bytes") : std::to_string(size) + " bytes";
}

// The messages of a text of problems (AddProblems joins them with CR).
std::vector<std::string> Pieces(const std::string& words) {
  std::vector<std::string> pieces;
  for (std::size_t start = 0; start < words.size();) {
    std::size_t end = words.find('\r', start);
    if (end == std::string::npos) end = words.size();
    if (end > start) pieces.push_back(words.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// Whether the folder's disk has not a block left: whatever failed there (the settings file,
// the log), starting again would fail the same way.
bool NoRoomLeft(const std::filesystem::path& dir) {
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(dir, error);
  return !error && space.available < 4096;
}

// The settings a headless run works with: DEFAULT.DAT's, or the defaults where it stores
// no ECM type, then the flags.
struct SettingsAdjust {
  const LogOptions& options;
  const os::Clock& clock;
  const std::optional<float>& found_type;  // --ecm auto's, once found
  void operator()(config::Settings& s) const {
    if (decode::NoEcmTypeStored(s.EcmType)) config::LoadDefaultSettings(s, clock);
    s.EcmMode = 0;
    if (options.ecm_type) s.EcmType = *options.ecm_type;
    if (found_type) s.EcmType = *found_type;
    if (options.update) s.UpdateTime = *options.update;
    if (options.log_size) s.LogSize = *options.log_size;
    if (!options.com1.empty()) s.ComPort = 1;
  }
};

class HeadlessRun {
 public:
  HeadlessRun(const LogOptions& options, std::FILE* err)
      : options_(options),
        err_(err),
        tty_(keys::IsTerminal(fileno(err))),
        speaker_(peripherals::MakeSpeaker(peripherals::SoundMode::kOff, nullptr, nullptr, clock_)),
        program_(screen_, keyboard_, clock_, *speaker_,
                 options.dir.empty() ? std::filesystem::current_path()
                                     : std::filesystem::path(options.dir)),
        wiring_(program_) {}

  int Run();

 private:
  void Say(const std::string& line);
  void Status(double seconds);
  void Watch();
  int Stop(const std::string& why);
  void WatchLog();
  int ExitCode(int code) const;
  void StartDashboard();
  bool FindEcmType();

  const LogOptions& options_;
  std::FILE* err_;
  bool tty_;
  os::SystemClock clock_;
  video::TextScreen screen_;
  keys::SleepingInput input_;
  keys::Keyboard keyboard_{input_};
  std::unique_ptr<peripherals::Speaker> speaker_;
  Program program_;
  CycleWiring wiring_;
  std::string problems_;  // what the cycle reported since it was last looked at
  float last_exchanges_ = 0, last_errors_ = 0, last_status_ = link::kLinkGood;
  float failed_in_row_ = 0;
  std::string last_words_;  // what LinkWords said of the last exchange
  std::string last_port_report_;
  float packs_at_status_ = 0;
  bool status_shown_ = false;
  int vanished_logs_ = 0;  // DataLog::VanishedLogs when last looked at
  std::vector<std::string> vanish_reports_;
  std::optional<dashboard::Dashboard> dashboard_;
  std::optional<float> found_type_;
};

// --ecm auto: the port opened (waited for) and asked in each dialect until an ECM answers;
// false when a signal or the end of --for came first.
bool HeadlessRun::FindEcmType() {
  const SettingsAdjust adjust{options_, clock_, found_type_};
  if (const config::SettingsFileResult r =
          config::LoadSettings(program_.settings, program_.work_dir());
      !r.ok())
    Say(r.Message());
  adjust(program_.settings);
  link::LinkContext& exchange = wiring_.exchange;
  program_.link.LinkVerified = 1;
  std::string said;
  for (;;) {
    if (!program_.link.port.IsOpen() && !link::OpenPort(exchange)) {
      if (program_.link.PortReport != said) Say(program_.link.PortReport + "; waiting for it");
      said = program_.link.PortReport;
      keyboard_.WaitForInput(1000);
      continue;
    }
    const link::EcmFinding found = link::FindAnsweringEcm(exchange, nullptr);
    if (found.ecm != nullptr) {
      found_type_ = static_cast<float>(static_cast<int>(found.ecm->Type));
      Say(link::FindingText(found) +
          (found.certain ? "" : ": logging as " + std::string(found.ecm->Name)));
      return true;
    }
    const std::string words = program_.link.Signs.SlowStream()
                                  ? std::string(kSlowStreamHint)
                                  : "no ECM answers yet (" + LinkWords(program_.link) + ")";
    if (words != said) Say(words + "; asking again");
    said = words;
  }
}

void HeadlessRun::Say(const std::string& line) {
  std::string text = line;
  for (char& c : text)
    if (c == '\r') c = ' ';
  // Nothing of a name or a file's bytes reaches the terminal raw.
  text = util::Printable(text);
  // On a terminal the status line is rewritten in place: an event takes its row first.
  std::fprintf(err_, "%sgmecm log: %s\n", tty_ && status_shown_ ? "\r\x1b[K" : "", text.c_str());
  status_shown_ = false;
  std::fflush(err_);
}

void HeadlessRun::Status(double seconds) {
  const link::CycleState& s = program_.cycle;
  const double interval = tty_ ? 1.0 : 60.0;
  const float packs = s.GoodPackCount - packs_at_status_;
  packs_at_status_ = s.GoodPackCount;
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.1f", static_cast<double>(packs) / interval);
  const std::filesystem::path& path = program_.log.File.path();
  std::string line = std::string(rate) + " packs/s, " +
                     std::to_string(static_cast<long>(s.GoodPackCount)) + " packs, " +
                     std::to_string(static_cast<long>(s.ErrorCount)) + " errors, " +
                     util::Printable(path.filename().string()) + " " + SizeText(path) + ", " +
                     std::to_string(static_cast<long>(seconds)) + " s";
  if (tty_) {
    std::fprintf(err_, "\r\x1b[K%s", line.c_str());
    status_shown_ = true;
    std::fflush(err_);
  } else {
    Say(line);
  }
}

// Says what changed on the link since the last turn.
void HeadlessRun::Watch() {
  const link::CycleState& s = program_.cycle;
  const link::LinkState& l = program_.link;
  if (!l.PortReport.empty() && l.PortReport != last_port_report_) Say(l.PortReport);
  last_port_report_ = l.PortReport;
  if (s.ExchangeCount == last_exchanges_) return;
  const float failed = s.ErrorCount - last_errors_;
  const float status = l.LinkStatus;
  const std::string words = LinkWords(l);
  if (status != link::kLinkGood) {
    if (last_status_ == link::kLinkGood || words != last_words_) Say(words);
    failed_in_row_ += failed;
  } else if (last_status_ != link::kLinkGood || (last_exchanges_ == 0 && failed == 0)) {
    Say(failed_in_row_ > 0
            ? "data packs again after " + std::to_string(static_cast<long>(failed_in_row_)) +
                  " failed exchanges"
            : words);
    failed_in_row_ = 0;
  }
  last_words_ = words;
  last_status_ = status;
  last_exchanges_ = s.ExchangeCount;
  last_errors_ = s.ErrorCount;
}

// Says what became of a data log that vanished from the folder since the last look, and
// keeps it for the summary.
void HeadlessRun::WatchLog() {
  const logging::DataLog& log = program_.log;
  if (log.VanishedLogs == vanished_logs_) return;
  vanished_logs_ = log.VanishedLogs;
  vanish_reports_.push_back(log.VanishReport);
  // When no log could take over, the cycle's words say so.
  if (!log.VanishNotice.empty()) Say(log.VanishNotice);
}

// The web dashboard beside the log. One that cannot listen is said, and the log goes on:
// the car's data comes first.
void HeadlessRun::StartDashboard() {
  std::string error;
  const std::optional<dashboard::ServeAddress> where =
      dashboard::ParseServeAddress(options_.serve, error);
  if (where) {
    dashboard_.emplace(program_.kit.work_dir);
    if (dashboard_->Start(*where, error)) {
      Say("serving the dashboard at " + dashboard::UrlOf(*where, dashboard_->Port()));
      program_.AfterExchange = [this](const link::CycleContext& ctx) { dashboard_->Publish(ctx); };
      return;
    }
    dashboard_.reset();
  }
  Say("no dashboard: " + error);
}

// The end of a run with a log that vanished on the way, or on a full disk, is told by its
// exit code.
int HeadlessRun::ExitCode(int code) const {
  if (code == kLogExitFailed && (program_.log.DiskFull || NoRoomLeft(program_.work_dir())))
    return kLogExitDiskFull;
  return vanish_reports_.empty() ? code : kLogExitLogVanished;
}

int HeadlessRun::Stop(const std::string& why) {
  logging::DataLog& log = program_.log;
  // Every good pack was logged in its own turn, so the stop comes before any new pack; the
  // run ends, so no next log is named (as in the program's shutdown): the file just closed
  // may hold no record yet, and the naming step would take it back.
  std::string problems = logging::StopLogging(
      log, wiring_.log, [] { return std::string(); }, logging::StopKey::kBeforeNewPack);
  const int vanished_before = vanished_logs_;
  WatchLog();
  AddProblems(problems, logging::CloseDataLog(log));
  link::ClosePort(program_.link);
  if (!problems.empty()) Say(problems);
  if (!problems.empty() && vanished_before == vanished_logs_) return ExitCode(kLogExitFailed);
  const std::filesystem::path& path = log.File.path();
  std::string summary = why + ": " +
                        std::to_string(static_cast<long>(program_.cycle.GoodPackCount)) +
                        " packs logged, " + path.string() + " closed (" + SizeText(path) + ")";
  for (const std::string& report : vanish_reports_) summary += "; " + report;
  Say(summary);
  return ExitCode(kLogExitOk);
}

int HeadlessRun::Run() {
  // A --dir that is not there yet (a fresh card) is made, with its parents.
  if (!options_.dir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options_.dir, error);
    if (error) {
      Say("Cannot make the folder " + options_.dir + ": " + os::ErrorText(error.value()) + ".");
      return kLogExitFailed;
    }
  }
  SetConstants(program_);
  program_.link.ComDevices[0] = options_.com1;
  if (options_.keep_free) {
    wiring_.log.make_room = [this](std::string& said) {
      const std::string open_log =
          program_.log.File.IsOpen() ? program_.log.File.path().filename().string() : "";
      const logging::CleanupReport report =
          logging::KeepFree(program_.work_dir(), *options_.keep_free, open_log);
      // What it deleted is news, not a problem of the log: said at once. What it could not
      // delete is one.
      logging::CleanupReport deleted = report;
      deleted.problem.clear();
      if (const std::string words = logging::CleanupWords(deleted, options_.keep_free_text);
          !words.empty())
        Say(words);
      said = report.problem;
      return report.made_room();
    };
    // Room before anything is written: the settings file is written back before the log.
    std::string said;
    wiring_.log.make_room(said);
    if (!said.empty()) Say(said);
  }
  const std::int64_t start = clock_.MonotonicMicros();
  // The end of --for is a deadline for every wait, an exchange's in the middle of a reply too.
  if (options_.duration)
    input_.SetDeadline(clock_, start + static_cast<std::int64_t>(*options_.duration * 1e6));
  if (options_.ecm_auto) {
    try {
      FindEcmType();
    } catch (const keys::QuitRequest&) {
      link::ClosePort(program_.link);
      Say("stopped before an ECM answered: nothing logged");
      return kLogExitOk;
    }
  }
  const SettingsAdjust adjust{options_, clock_, found_type_};
  link::CycleContext& cycle = wiring_.cycle;
  cycle.LoadFormsAndOpenLog = [this, adjust] {
    return LoadFormsAndOpenLog(program_, wiring_.log, adjust);
  };
  cycle.ReportProblems = [this](const std::string& words) { AddProblems(problems_, words); };
  cycle.ReportMark = [this](const std::string& words) { Say(words); };

  std::string problems = cycle.LoadFormsAndOpenLog();
  AddProblems(problems, logging::AllocateDiskBuffer(program_.log, wiring_.log));
  if (!problems.empty()) Say(problems);
  // Starting the log loads the settings and the form file again: what this load said
  // already is not said twice.
  const std::vector<std::string> said_at_start = Pieces(problems);
  const config::Settings& settings = program_.settings;
  const decode::EcmProfile* ecm = decode::FindEcmProfile(settings.EcmType);
  if (ecm == nullptr) {
    Say("no ECM type to log: give --ecm 165, 730 or lt1");
    return kLogExitFailed;
  }
  program_.link.LinkVerified = 1;
  program_.link.LinksToGo = 0;
  const std::string device = link::DeviceForComPort(
      program_.link, static_cast<int>(std::lround(static_cast<double>(settings.ComPort))));
  if (!link::OpenPort(wiring_.exchange)) Say(program_.link.PortReport + "; waiting for it");
  if (!options_.serve.empty()) StartDashboard();
  last_port_report_ = program_.link.PortReport;

  if (const std::string words =
          logging::StartLogging(program_.log, wiring_.log, cycle.LoadFormsAndOpenLog);
      !words.empty() || !logging::IsLogging(program_.log)) {
    std::string fresh;
    for (const std::string& piece : Pieces(words))
      if (std::find(said_at_start.begin(), said_at_start.end(), piece) == said_at_start.end())
        AddProblems(fresh, piece);
    if (!fresh.empty()) Say(fresh);
    if (words.empty()) Say("the data log did not start");
    link::ClosePort(program_.link);
    return ExitCode(kLogExitFailed);
  }
  char update[32];
  std::snprintf(update, sizeof update, "%g", static_cast<double>(settings.UpdateTime));
  Say("logging ECM " + std::string(ecm->ShortName) + " on COM" +
      std::to_string(std::lround(static_cast<double>(settings.ComPort))) + " (" +
      (device.empty() ? "no device yet" : device) + ") every " + update + " s, " +
      (settings.LogSize == 1 ? "Full" : "Brief") + ", to " + program_.log.File.path().string());

  std::int64_t next_status = clock_.MonotonicMicros() + 1'000'000 * (tty_ ? 1 : 60);
  try {
    for (;;) {
      link::AcquisitionCycle(cycle);
      Watch();
      WatchLog();
      const bool said = !problems_.empty();
      if (said) Say(problems_);
      problems_.clear();
      if (!logging::IsLogging(program_.log)) {
        // It stopped by itself; the words above say why.
        const std::string closed = logging::CloseDataLog(program_.log);
        link::ClosePort(program_.link);
        if (!closed.empty() || !said) Say(closed.empty() ? "logging stopped" : closed);
        return ExitCode(kLogExitFailed);
      }
      const std::int64_t now = clock_.MonotonicMicros();
      const double seconds = static_cast<double>(now - start) / 1e6;
      if (now >= next_status) {
        Status(seconds);
        next_status += 1'000'000 * (tty_ ? 1 : 60);
      }
      if (options_.duration && seconds >= *options_.duration) return Stop("the time is up");
      std::int64_t until = next_status;
      if (options_.duration)
        until = std::min(until, start + static_cast<std::int64_t>(*options_.duration * 1e6));
      const int max_ms = static_cast<int>(std::max<std::int64_t>(1, (until - now + 999) / 1000));
      link::WaitForNextTurn(cycle, std::min(max_ms, link::kMaxTurnWaitMs));
    }
  } catch (const keys::QuitRequest&) {
    const int signal = os::PendingSignal();
    if (signal == 0 && input_.DeadlinePassed()) return Stop("the time is up");
    const std::string why = signal == 15  ? "stopped by SIGTERM"
                            : signal == 2 ? "stopped by SIGINT"
                                          : "stopped by signal " + std::to_string(signal);
    return Stop(why);
  }
}

}  // namespace

std::optional<double> ParseDuration(const std::string& text) {
  const std::optional<double> seconds = DurationValue(text);
  if (!seconds || *seconds <= 0) return std::nullopt;
  return seconds;
}

std::optional<LogOptions> ParseLogOptions(const std::vector<std::string>& args,
                                          std::string& error) {
  LogOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    if (arg == "-h" || arg == "--help") {
      o.show_help = true;
    } else if (arg == "--full") {
      o.log_size = 1;
    } else if (arg == "--brief") {
      o.log_size = 0;
    } else if (const LinkOption link =
                   TakeLinkOption(args, i, o.com1, o.ecm_type, &o.ecm_auto, error);
               link != LinkOption::kOther) {
      if (link == LinkOption::kMistake) return std::nullopt;
    } else if (OptionMatches(arg, "--dir")) {
      if (!TakeOptionValue(args, i, "--dir", value, error)) return std::nullopt;
      o.dir = value;
    } else if (OptionMatches(arg, "--update")) {
      if (!TakeOptionValue(args, i, "--update", value, error)) return std::nullopt;
      // The settings page's limits: a flag never gives a setting that page could not.
      const SettingLimits limits = *LimitsOf(&config::Settings::UpdateTime);
      const std::optional<double> seconds = ParseNumber(value);
      const auto update = static_cast<float>(seconds.value_or(0));
      if (!seconds || !(update >= limits.lower && update <= limits.upper)) {
        error = "--update takes seconds from " + ShortNumber(limits.lower) + " to " +
                ShortNumber(limits.upper) + ", not '" + value + "'";
        return std::nullopt;
      }
      o.update = update;
    } else if (OptionMatches(arg, "--serve")) {
      if (!TakeOptionValue(args, i, "--serve", value, error)) return std::nullopt;
      if (!dashboard::ParseServeAddress(value, error)) return std::nullopt;
      o.serve = value;
    } else if (OptionMatches(arg, "--keep-free")) {
      if (!TakeOptionValue(args, i, "--keep-free", value, error)) return std::nullopt;
      o.keep_free = logging::ParseSize(value);
      if (!o.keep_free) {
        error = "--keep-free takes a size such as 50M, 1G or 800K, not '" + value + "'";
        return std::nullopt;
      }
      o.keep_free_text = value;
    } else if (OptionMatches(arg, "--for")) {
      if (!TakeOptionValue(args, i, "--for", value, error)) return std::nullopt;
      const std::optional<double> seconds = DurationValue(value);
      if (!seconds) {
        error = "--for takes a duration such as 90, 90s, 15m or 2h, not '" + value + "'";
        return std::nullopt;
      }
      if (!(*seconds > 0 && *seconds <= kLongestDuration)) {
        error = "--for takes a duration above 0 and up to " +
                ShortNumber(static_cast<float>(kLongestDuration / 3600)) + "h, not '" + value + "'";
        return std::nullopt;
      }
      o.duration = seconds;
    } else {
      error = "unknown option '" + arg + "' for log";
      return std::nullopt;
    }
  }
  return o;
}

std::string LogHelpText() {
  return "Usage: gmecm log [OPTION]...\n"
         "Logs the ECM's data packs without a terminal, in the same data log files as the\n"
         "live pages (GMmmddnn.csv), until SIGINT or SIGTERM or the end of --for. Settings\n"
         "come from DEFAULT.DAT in the folder; each option replaces its setting.\n"
         "\n"
         "Options:\n"
         "  --com1 PATH        serial device of the ALDL adapter (default: COM port of the\n"
         "                     settings, the n-th serial device found)\n"
         "  --ecm TYPE         165, 730 or lt1, or auto: the type that answers on the\n"
         "                     line, asked in each ECM's request until one does\n"
         "  --update SECONDS   time between data packs, 0.05 to 30\n"
         "  --full, --brief    every value, or the abbreviated log\n"
         "  --dir DIR          folder of DEFAULT.DAT and the logs (default: the current one)\n"
         "  --for DURATION     stop after DURATION (90, 90s, 15m, 2h; at most 8760h)\n"
         "  --serve [ADDR:]PORT  serve a live dashboard and the logs to a browser, read-only\n"
         "                     (ADDR defaults to 127.0.0.1: give 0.0.0.0 for the car's Wi-Fi)\n"
         "  --keep-free SIZE   keep SIZE (50M, 1G, 800K) free in DIR by deleting the oldest\n"
         "                     of gmecm's own logs there (GMmmddnn.csv), never the open\n"
         "                     one nor any other file\n"
         "  -h, --help         show this help and exit\n"
         "\n"
         "Exit status: 0 when stopped by a signal or --for, 1 when the log could not start\n"
         "or stopped by itself, 2 for a mistake in the options, 3 when a data log vanished\n"
         "from the folder while it was written (deleted, moved or replaced: the records\n"
         "after it went on in a new log, which the output names), 4 when the disk is full\n"
         "(the log could not start or stopped for want of room; no empty log is left).\n";
}

// The run keeps a reference to `options`, which is sound here because it ends before this call
// returns.
int RunHeadlessLog(const LogOptions& options, std::FILE* err) {
  HeadlessRun run(options, err);
  return run.Run();
}

}  // namespace gmecm::shell
