#include "shell/link_test_screen.hpp"

#include <span>
#include <string>
#include <string_view>

#include "pages/live_page.hpp"
#include "uikit/console.hpp"
#include "uikit/frame.hpp"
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

// Row 23 names the open device; a problem with the port stands there instead (the
// exchange's port report, which it also clears once the port works again).
void ShowDevice(link::CycleContext& cycle) {
  const link::LinkState& state = cycle.exchange.link;
  if (!state.PortReport.empty() || !state.port.IsOpen()) return;
  std::string text = "COM" + std::to_string(uikit::RoundToInt(cycle.settings.ComPort)) + ": " +
                     state.port.Path() + ", " + std::to_string(state.port.ActualBaud()) + " baud";
  text.resize(platform::kColumns - 1, ' ');
  platform::TextScreen& screen = cycle.kit.screen;
  const int row = screen.CurrentRow(), column = screen.CurrentColumn();
  screen.MoveCursor(kLinkTestDeviceRow, 1);
  screen.PutText(text, false);
  screen.MoveCursor(row, column);
}

// Sleeps until a key or a received byte, or kIdleWaitMs. Bytes already waiting end the
// turn at once: DrainOneByte takes one per turn. While bytes keep coming (`flowing`: the
// last wait ended with bytes), the wait lets a few collect first, so that chatter does
// not wake the screen once a byte.
void WaitForKeyOrByte(link::CycleContext& cycle, bool& flowing) {
  platform::SerialPort& port = cycle.exchange.link.port;
  if (port.IsOpen() && port.BytesWaiting() > 0) return;
  const int fd = port.Descriptor();
  const std::span<const int> fds = fd >= 0 ? std::span<const int>(&fd, 1) : std::span<const int>();
  if (flowing) port.SetWakeCount(kFlowingWakeCount);
  cycle.kit.keyboard.WaitForInput(flowing ? kFlowingWaitMs : kIdleWaitMs, fds);
  port.SetWakeCount(1);
  flowing = port.IsOpen() && port.BytesWaiting() > 0;
}

// Up to `attempts` exchanges in link-test mode, until one brings LinksToGo below 1. Keys
// read during the exchanges are dropped by the next attempt, except Esc, F1 and F2: with
// a byte time-out of 0.6 s a burst without an ECM would last ten minutes, so "STOP" ends
// the burst, and the screen's next turn ends the screen.
void RunBurst(link::CycleContext& cycle, float attempts) {
  link::PageShared& page = cycle.page;
  link::LinkState& state = cycle.exchange.link;
  for (float attempt = 1; attempt <= attempts; ++attempt) {
    link::DrainOneByte(cycle.exchange);
    page.PageCommand.Clear();
    link::RunExchange(cycle.exchange);
    if (state.LinksToGo < 1 || page.PageCommand.IsStop()) break;
  }
}

}  // namespace

void LinkTestScreen(link::CycleContext& cycle, float max_link_attempts) {
  link::PageShared& page = cycle.page;
  link::LinkState& state = cycle.exchange.link;
  uikit::Kit& kit = cycle.kit;
  const bool ecm_mode = cycle.settings.EcmMode != 1;
  if (ecm_mode) link::OpenPort(cycle.exchange);
  bool help_shown = false;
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
    ShowDevice(cycle);
    link::DrainOneByte(cycle.exchange);
    if (page.PageCommand == "1" && state.LinkVerified != 1) {
      // A port that could not be opened (no adapter yet) is tried again first.
      if (state.port.IsOpen() || link::OpenPort(cycle.exchange)) {
        RunBurst(cycle, max_link_attempts);
      } else {
        page.PageCommand.Clear();
        uikit::ErrorSound(kit);
      }
      ShowDevice(cycle);
    }
    if (state.LinksToGo >= 1) WaitForKeyOrByte(cycle, bytes_flowing);
  }
}

}  // namespace gmecm::shell
