#include "shell/link_test_screen.hpp"

#include <span>
#include <string_view>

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

// Two rows from kLinkTestDeviceRow, the text broken at a blank when it is longer than one.
void ShowDeviceLine(uikit::Kit& kit, const std::string& text) {
  std::string first = text, second;
  if (first.size() > static_cast<std::size_t>(platform::kColumns)) {
    std::size_t cut = first.rfind(' ', platform::kColumns);
    if (cut == std::string::npos || cut == 0) cut = platform::kColumns;
    second = first.substr(cut + (first[cut] == ' ' ? 1 : 0));
    first.resize(cut);
  }
  for (std::string* line : {&first, &second}) line->resize(platform::kColumns, ' ');
  kit.screen.MoveCursor(kLinkTestDeviceRow, 1);
  kit.screen.PutText(first, false);
  kit.screen.MoveCursor(kLinkTestDeviceRow + 1, 1);
  kit.screen.PutText(second.substr(0, platform::kColumns), false);
}

// Sleeps until a key or a received byte, or kIdleWaitMs. Bytes already waiting end the
// turn at once when DrainOneByte takes them, one per turn.
void WaitForKeyOrByte(LinkTestContext& ctx) {
  platform::SerialPort& port = ctx.port;
  const bool pending = port.IsOpen() && port.BytesWaiting() > 0;
  if (pending && ctx.DrainOneByte) return;
  const int fd = port.IsOpen() && !pending ? port.Descriptor() : -1;
  const std::span<const int> fds = fd >= 0 ? std::span<const int>(&fd, 1) : std::span<const int>();
  ctx.cycle.kit.keyboard.WaitForInput(kIdleWaitMs, fds);
}

void Drain(LinkTestContext& ctx) {
  if (ctx.DrainOneByte) ctx.DrainOneByte();
}

// Up to MaxLinkAttempts exchanges in link-test mode, until one brings LinksToGo below 1.
// Keys read during the exchanges are dropped by the next attempt, except Esc, F1 and F2:
// with the byte time-out of a real port a burst without an ECM lasts minutes, so "STOP"
// ends the burst and then the screen.
void RunBurst(LinkTestContext& ctx) {
  link::CycleState& s = ctx.cycle.state;
  for (float attempt = 1; attempt <= ctx.MaxLinkAttempts; ++attempt) {
    Drain(ctx);
    s.PageCommand.clear();
    if (ctx.cycle.RunExchange) ctx.cycle.RunExchange();
    if (ctx.LinksToGo < 1 || s.PageCommand == link::kStop) break;
  }
}

}  // namespace

bool OpenLinkPort(LinkTestContext& ctx) {
  const config::Settings& settings = ctx.cycle.settings;
  const int number = uikit::RoundToInt(settings.ComPort);
  const std::string com = "COM" + std::to_string(number) + ": ";
  bool open = false;
  std::string line;
  if (number < 1 || number > 4) {
    line = "The serial port number " + std::to_string(number) +
           " in the settings is not 1 to 4: change the default settings.";
  } else if (const std::string path =
                 platform::SerialDeviceForPort(number, ctx.com_ports, ctx.device_roots);
             path.empty()) {
    line = com + "no serial device was found: plug the adapter in, or name it with --com" +
           std::to_string(number) + " PATH.";
  } else if (ctx.port.Open(path, uikit::RoundToInt(settings.BaudRate)) &&
             ctx.port.SetCarrierCheck(false)) {
    open = true;
    line = com + path + " at " + std::to_string(ctx.port.ActualBaud()) + " baud";
  } else {
    line = com + ctx.port.ErrorMessage() + ".";
  }
  ShowDeviceLine(ctx.cycle.kit, line);
  return open;
}

void LinkTestScreen(LinkTestContext& ctx) {
  link::CycleContext& cycle = ctx.cycle;
  link::CycleState& s = cycle.state;
  uikit::Kit& kit = cycle.kit;
  const bool ecm_mode = cycle.settings.EcmMode != 1;
  if (ecm_mode) OpenLinkPort(ctx);
  bool help_shown = false;
  for (;;) {
    link::PollKeys(cycle);
    if (!ecm_mode) return;
    if (s.PageCommand == link::kStop) {
      kit.MessageText = s.PageCommand;
      s.PageCommand.clear();
      if (help_shown) uikit::CloseWindow(kit);
      return;
    }
    if (ctx.LinkVerified == 0 && !help_shown) {
      help_shown = true;
      uikit::OpenTextWindow(kit, kHelpText, cycle.ColourTable[uikit::role::M],
                            cycle.ColourTable[uikit::role::E]);
    }
    // The exchange's link-test output goes to rows 19, 20, 24 and 25.
    kit.screen.MoveCursor(8, 1);
    if (ctx.LinksToGo < 1) {
      ctx.LinkVerified = 1;
      if (help_shown) uikit::CloseWindow(kit);
      return;
    }
    Drain(ctx);
    if (s.PageCommand == "1" && ctx.LinkVerified != 1) {
      // Without an open port (the adapter was not there) try to open it first.
      if (ctx.port.IsOpen() || OpenLinkPort(ctx)) {
        RunBurst(ctx);
      } else {
        s.PageCommand.clear();
        uikit::ErrorSound(kit);
      }
    }
    if (ctx.LinksToGo >= 1) WaitForKeyOrByte(ctx);
  }
}

}  // namespace gmecm::shell
