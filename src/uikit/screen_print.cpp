// The screen print of the Shift+F1..F3 hot keys.

#include <filesystem>
#include <string>
#include <vector>

#include "peripherals/printer.hpp"
#include "uikit/console.hpp"
#include "uikit/frame.hpp"
#include "uikit/hotkeys.hpp"
#include "uikit/message_fit.hpp"
#include "uikit/window.hpp"

namespace gmecm::uikit {
namespace {

constexpr std::string_view kNotice = "SCREENPRINT";

// Breaks words into lines of at most `width` characters for a message box.
std::vector<std::string> Wrap(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto blank = text.find(' ', i);
    std::string word(text.substr(i, blank == std::string_view::npos ? text.size() - i : blank - i));
    i = blank == std::string_view::npos ? text.size() : blank + 1;
    while (word.size() > width) {  // a long path is cut where it must be
      if (!line.empty()) lines.push_back(std::move(line)), line.clear();
      lines.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

void PrintFault(Kit& kit, const std::string& port_name, std::string_view words) {
  const std::string reason = PlainText(words);
  const std::string head = "The screen print on " + port_name + " failed.\r";
  const std::vector<std::string> lines = Wrap(reason, 60);
  std::string text = head;
  // Two lines above the reason and two below it (the key prompt): a reason that would
  // take more than the rest of the box (a long device path) is fitted as every box's
  // text is, the path shortened in the middle.
  if (lines.size() + 4 > static_cast<std::size_t>(kBoxLines)) {
    text += "\r" + FitToBox(reason, kBoxLines - 4);
  } else {
    for (const auto& line : lines) text += "\r" + line;
  }
  text += "\r\r< Press any key >";
  ErrorSound(kit);
  const auto [fg, bg] = ColoursOf(kit.KitColours, pair::kFaultBox);
  WaitMessage(kit, text, fg, bg);
}

}  // namespace

void ScreenPrint(Kit& kit, std::string_view port) {
  const int n = port.size() == 1 && port[0] >= '1' && port[0] <= '3' ? port[0] - '0' : 0;
  const std::string port_name = "LPT" + std::string(port);
  const auto [fg, bg] = ColoursOf(kit.KitColours, pair::kInfoBox);

  std::string destination = n != 0 ? kit.printers[static_cast<std::size_t>(n - 1)] : "";
  if (destination.empty()) {
    PrintFault(kit, port_name,
               "No printer is set up for " + port_name + ". Start the program with --lpt" +
                   std::string(port) +
                   " DEST, where DEST is cups, cups:QUEUE, file:PATH or a device such as "
                   "/dev/usb/lp0.");
    return;
  }
  if (destination.rfind("file:", 0) == 0) {
    const std::filesystem::path path = destination.substr(5);
    if (!path.empty() && path.is_relative()) destination = "file:" + (kit.work_dir / path).string();
  }

  OpenTextWindow(kit, kNotice, fg, bg);
  std::string job = "\x0F\r\n";  // condensed print
  for (int row = 1; row <= video::kRows; ++row) {
    // The notice covers rows 10-15; it is away while those rows are read.
    if (row == 9) CloseWindow(kit);
    if (row == 16) OpenTextWindow(kit, kNotice, fg, bg);
    job += kit.screen.RowText(row);
    job += "\r\n";
  }
  job += "\x12";      // condensed off
  job += "\x0C\r\n";  // form feed
  // The notice reaches the terminal before the job goes out, which may take a while (a
  // printer's time-out at most).
  kit.keyboard.WaitForInput(0);
  const std::string error = peripherals::SendToPrinter(destination, job, kit.printer_timeout_ms);
  CloseWindow(kit);
  if (!error.empty()) PrintFault(kit, port_name, error);
}

}  // namespace gmecm::uikit
