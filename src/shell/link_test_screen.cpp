#include "shell/link_test_screen.hpp"

#include <span>
#include <string>
#include <string_view>

#include "config/settings.hpp"
#include "link/doctor.hpp"
#include "link/ecm_finder.hpp"
#include "link/exchange.hpp"
#include "pages/live_page.hpp"
#include "serial/serial_devices.hpp"
#include "uikit/console.hpp"
#include "uikit/frame.hpp"
#include "uikit/message_fit.hpp"
#include "uikit/number_text.hpp"
#include "uikit/window.hpp"

namespace gmecm::shell {
namespace {

constexpr std::string_view kHelpText =
    "This program is intended for use with a Max-232 type circuit going\r"
    "to 86-92 GM TPI MAF/MAP ALDL pin E or M (data) /w/ common gnd to Pin A.\r"
    "Ensure that 10k ohm resistor is across pins A & B for MAF to allow link.\r"
    "Keep pressing 1 until the program beeps, and then you\r"
    "should get carried into the program data displays. If you have trouble,\r"
    "restart program, restart car, check connections, etc., then ask for help.\r"
    "Press ESC to return to main menu.";

// The longest the screen sleeps while nothing happens.
constexpr int kIdleWaitMs = 1000;
// While bytes keep coming (other modules' frames), a wait lets this many collect, or this
// long pass, before the screen takes its turns.
constexpr int kFlowingWakeCount = 16;
constexpr int kFlowingWaitMs = 100;

// Where a burst says how far it has come, and where its hint stands (the data pack's
// heading takes that row once a reply comes).
constexpr int kAttemptRow = 25;
constexpr int kAttemptWidth = 38;  // up to the exchange's verdict at column 40
constexpr int kHintRow = 20;
// Time-outs in a row of one kind before the hint for it shows.
constexpr int kAttemptsBeforeHint = 3;
// The doctor's pack count on this screen, and the width of its lines in their box.
constexpr double kDoctorPackSeconds = 3;
constexpr int kDoctorLineWidth = 74;

// `text` at `row`, `column`, padded to `width`, the cursor left where it was: the bytes of
// the exchange run on from there.
void PutKeepingCursor(video::TextScreen& screen, int row, int column, std::string text, int width) {
  text.resize(static_cast<std::size_t>(width), ' ');
  const int cursor_row = screen.CurrentRow(), cursor_column = screen.CurrentColumn();
  screen.MoveCursor(row, column);
  screen.PutText(text, false);
  screen.MoveCursor(cursor_row, cursor_column);
}

// The time-outs of the attempts so far, and the hint they call for.
struct SilenceCount {
  int no_echo = 0;           // nothing at all came back: not even the request's echo
  int echo_only = 0;         // the echo came, the ECM did not answer
  bool slow_stream = false;  // a 160-baud stream came instead of a reply
  int failed = 0;            // exchanges in a row without a good reply, the port working
  std::string shown;         // the hint on the screen now, empty for none

  void Count(const link::LinkState& state) {
    slow_stream = state.LinkStatus != link::kLinkGood && state.Signs.SlowStream();
    failed = state.LinkStatus != link::kLinkGood && state.PortReport.empty() ? failed + 1 : 0;
    const bool time_out = state.LinkStatus == link::kEchoTimeOut && state.PortReport.empty();
    no_echo = time_out && state.ReplyBytes == 0 ? no_echo + 1 : 0;
    echo_only = time_out && state.ReplyBytes > 0 ? echo_only + 1 : 0;
  }
  std::string_view Hint() const {
    if (slow_stream) return kSlowStreamHint;
    if (no_echo >= kAttemptsBeforeHint) return kNoEchoHint;
    if (echo_only >= kAttemptsBeforeHint) return kNoAnswerHint;
    return {};
  }
};

void ShowHint(video::TextScreen& screen, SilenceCount& silence) {
  const std::string_view hint = silence.Hint();
  if (hint == silence.shown) return;
  // A reply's heading may have taken the row already; then it stays.
  if (hint.empty() && !screen.RowText(kHintRow).starts_with(silence.shown)) {
    silence.shown.clear();
    return;
  }
  PutKeepingCursor(screen, kHintRow, 1, std::string(hint), video::kColumns - 1);
  silence.shown = std::string(hint);
}

void ShowAttempt(video::TextScreen& screen, float attempt, float attempts) {
  PutKeepingCursor(screen, kAttemptRow, 1,
                   "Attempt " + std::to_string(uikit::RoundToInt(attempt)) + " of " +
                       std::to_string(uikit::RoundToInt(attempts)),
                   kAttemptWidth);
}

// Row 23 names the open device; a problem with the port stands there instead (the
// exchange's port report, which it also clears once the port works again). What the
// device is comes from /dev and /sys, read once for each device the port opens (the
// screen takes a turn for every byte of a chatty line).
class DeviceRow {
 public:
  void Show(link::CycleContext& cycle) {
    const link::LinkState& state = cycle.exchange.link;
    // (a port that closed may open another adapter under the same name)
    if (!state.port.IsOpen()) described_path_.clear();
    if (!state.PortReport.empty() || !state.port.IsOpen()) return;
    const serial::SerialPort& port = state.port;
    if (port.Path() != described_path_) {
      info_ = serial::DescribeSerialDevice(port.Path(), state.DeviceRoots);
      described_path_ = port.Path();
    }
    const std::string text = DeviceLineText(uikit::RoundToInt(cycle.settings.ComPort), port.Path(),
                                            info_, uikit::RoundToInt(cycle.settings.BaudRate),
                                            port.ActualBaud(), port.ActualInputBaud());
    PutKeepingCursor(cycle.kit.screen, kLinkTestDeviceRow, 1, text, video::kColumns - 1);
  }

 private:
  std::string described_path_;
  serial::SerialDeviceInfo info_;
};

// Sleeps until a key or a received byte, or kIdleWaitMs. Bytes already waiting end the
// turn at once: DrainOneByte takes one per turn. While bytes keep coming (`flowing`: the
// last wait ended with bytes), the wait lets a few collect first, so that chatter does
// not wake the screen once a byte.
void WaitForKeyOrByte(link::CycleContext& cycle, bool& flowing) {
  serial::SerialPort& port = cycle.exchange.link.port;
  if (port.IsOpen() && port.BytesWaiting() > 0) return;
  const int fd = port.Descriptor();
  const std::span<const int> fds = fd >= 0 ? std::span<const int>(&fd, 1) : std::span<const int>();
  if (flowing) port.SetWakeCount(kFlowingWakeCount);
  cycle.kit.keyboard.WaitForInput(flowing ? kFlowingWaitMs : kIdleWaitMs, fds);
  port.SetWakeCount(1);
  flowing = port.IsOpen() && port.BytesWaiting() > 0;
}

// Asks `question` in a box; true for Y.
bool AskYes(uikit::Kit& kit, const std::string& question) {
  const auto [fg, bg] = uikit::ColoursOf(kit.ColourTable, uikit::pair::kInfoBox);
  const int chosen = uikit::PromptBox(kit, question, fg, bg, "yYnN");
  return chosen == 1 || chosen == 2;
}

// The chosen type has its echo but no answer: the other dialect is tried, and when an ECM
// answers the user is asked whether to use it (both F4 types in turn where the line does
// not tell them apart); Y saves the setting and loads the type's form file. True when the
// type changed.
bool OfferAnsweringType(link::CycleContext& cycle) {
  uikit::Kit& kit = cycle.kit;
  const decode::EcmProfile* chosen = decode::FindEcmProfile(cycle.settings.EcmType);
  const link::EcmFinding found = link::FindAnsweringEcm(cycle.exchange, chosen);
  if (found.ecm == nullptr) return false;
  const decode::EcmProfile* use = nullptr;
  if (found.certain) {
    if (AskYes(kit, link::FindingText(found) + ": use it? (Y/N)")) use = found.ecm;
  } else {
    const std::string prom = " (PROM ID " + std::to_string(found.PromId) + ")";
    for (decode::EcmType type : {decode::EcmType::kEcm730, decode::EcmType::kLt1}) {
      const decode::EcmProfile* ecm = decode::ProfileOf(type);
      if (AskYes(kit, "An ECM 730 or a '93 LT1 answers" + prom +
                          "; the line does not tell which.\rIs it " +
                          (type == decode::EcmType::kLt1 ? "a " : "an ") + std::string(ecm->Name) +
                          "? (Y/N)")) {
        use = ecm;
        break;
      }
    }
  }
  if (use == nullptr) return false;
  cycle.settings.EcmType = static_cast<float>(static_cast<int>(use->Type));
  std::string problems;
  if (const config::SettingsFileResult saved = config::SaveSettings(cycle.settings, kit.work_dir);
      !saved.ok())
    problems = saved.Message();
  if (cycle.LoadFormsAndOpenLog) {
    const std::string loaded = cycle.LoadFormsAndOpenLog();
    if (!loaded.empty()) problems += (problems.empty() ? "" : "\r") + loaded;
  }
  link::ShowProblems(kit, problems);
  return true;
}

// Up to `attempts` exchanges in link-test mode, until one brings LinksToGo below 1. Keys
// read during the exchanges are dropped by the next attempt, except Esc, F1 and F2: with
// a byte time-out of 0.6 s a burst without an ECM would last ten minutes, so "STOP" ends
// the burst, and the screen's next turn ends the screen.
// Row 25 counts the attempts; a few time-outs in a row bring a hint on row 20.
void RunBurst(link::CycleContext& cycle, float attempts, SilenceCount& silence) {
  link::PageShared& page = cycle.page;
  link::LinkState& state = cycle.exchange.link;
  bool other_types_tried = false;
  for (float attempt = 1; attempt <= attempts; ++attempt) {
    link::DrainOneByte(cycle.exchange);
    page.PageCommand.Clear();
    ShowAttempt(cycle.kit.screen, attempt, attempts);
    link::RunExchange(cycle.exchange);
    silence.Count(state);
    ShowHint(cycle.kit.screen, silence);
    if (state.LinksToGo < 1 || page.PageCommand.IsStop()) break;
    // Bytes come back but no answer of the chosen type (the echo alone, or other talk): once
    // a burst, after one more attempt with the hint up, the other ECM types are asked.
    const bool bytes_came = silence.no_echo == 0;
    if (!other_types_tried && bytes_came && silence.failed > kAttemptsBeforeHint &&
        !silence.slow_stream) {
      other_types_tried = true;
      if (OfferAnsweringType(cycle)) silence = SilenceCount{};
      if (page.PageCommand.IsStop()) break;
    }
  }
}

// The doctor's checks (link/doctor) in a box, a line each as it is made, until a key.
void ShowDoctorLines(link::CycleContext& cycle) {
  uikit::Kit& kit = cycle.kit;
  const auto [fg, bg] = uikit::ColoursOf(kit.ColourTable, uikit::pair::kInfoBox);
  std::string text = "Checking the way to the ECM ...";
  uikit::OpenTextWindow(kit, text, fg, bg);
  std::string lines;
  // (Structured bindings are captured by copy here: clang 14 cannot capture them by name.)
  link::RunDoctor(cycle.exchange, kDoctorPackSeconds,
                  [&kit, &lines, fg = fg, bg = bg](const link::DoctorLine& line) {
                    lines += (lines.empty() ? "" : "\r") +
                             uikit::FitToBox(link::DoctorLineText(line), 2, kDoctorLineWidth);
                    uikit::CloseWindow(kit);
                    uikit::OpenTextWindow(kit, lines, fg, bg);
                  });
  uikit::CloseWindow(kit);
  uikit::PromptBox(kit, lines + "\rPress a key.", fg, bg, "");
}

}  // namespace

std::string DeviceLineText(int com_port, const std::string& path,
                           const serial::SerialDeviceInfo& info, int asked_baud, int given_out,
                           int given_in) {
  std::string text = "COM" + std::to_string(com_port) + ": " + serial::ShownDevice(path, info);
  const bool same_in = given_in == 0 || given_in == given_out;
  if (given_out == asked_baud && same_in) {
    text += ", " + std::to_string(asked_baud) + " baud";
  } else {
    text += ", " + std::to_string(asked_baud) + " baud asked, the driver gave " +
            std::to_string(given_out);
    if (!same_in) text += " out, " + std::to_string(given_in) + " in";
  }
  const std::string adapter = serial::AdapterText(info);
  if (!adapter.empty()) text += ", " + adapter;
  return text;
}

void LinkTestScreen(link::CycleContext& cycle, float max_link_attempts) {
  link::PageShared& page = cycle.page;
  link::LinkState& state = cycle.exchange.link;
  uikit::Kit& kit = cycle.kit;
  const bool ecm_mode = cycle.settings.EcmMode != 1;
  if (ecm_mode) link::OpenPort(cycle.exchange);
  bool help_shown = false;
  SilenceCount silence;
  DeviceRow device_row;
  bool bytes_flowing = false;
  for (;;) {
    link::PollKeys(cycle);
    if (!ecm_mode) return;
    if (page.PageCommand.IsStop()) {
      pages::HandBack(cycle);
      if (help_shown) uikit::CloseWindow(kit);
      return;
    }
    if (state.LinkVerified == 0 && !help_shown) {
      help_shown = true;
      const auto [fg, bg] = uikit::ColoursOf(kit.ColourTable, uikit::pair::kInfoBox);
      uikit::OpenTextWindow(kit, kHelpText, fg, bg);
    }
    // The exchange's link-test output goes to rows 19 to 25.
    kit.screen.MoveCursor(8, 1);
    if (state.LinksToGo < 1) {
      state.LinkVerified = 1;
      if (help_shown) uikit::CloseWindow(kit);
      return;
    }
    device_row.Show(cycle);
    link::DrainOneByte(cycle.exchange);
    if (page.PageCommand == "2" && state.LinkVerified != 1) {
      page.PageCommand.Clear();
      ShowDoctorLines(cycle);
    }
    if (page.PageCommand == "1" && state.LinkVerified != 1) {
      // A port that could not be opened (no adapter yet) is tried again first.
      if (state.port.IsOpen() || link::OpenPort(cycle.exchange)) {
        RunBurst(cycle, max_link_attempts, silence);
      } else {
        page.PageCommand.Clear();
        uikit::ErrorSound(kit);
      }
      device_row.Show(cycle);
    }
    if (state.LinksToGo >= 1) WaitForKeyOrByte(cycle, bytes_flowing);
  }
}

}  // namespace gmecm::shell
