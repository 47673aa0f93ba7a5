/*
 * Prepares the plotter's folder, measures colours and likeness on screenshots, and drives a
 * terminal whose output is read from a log file. Press sends keys through xdotool, then WaitFor
 * feeds the log to the virtual terminal until the expected text shows.
 */
#include "support/plot_terminal.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "config/settings.hpp"
#include "os/clock.hpp"
#include "uikit/colours.hpp"

namespace gmecm::test {

void PreparePlotDirectory(const TempDir& dir) {
  os::SystemClock clock;
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  settings.EcmType = 2;
  settings.EcmMode = 0;
  settings.UpdateTime = 0.25f;
  ASSERT_TRUE(config::SaveSettings(settings, dir.path()).ok());
  WriteBytes(dir / uikit::kColourFileName, uikit::EncodeColourFile(uikit::kDefaultColours));
  std::ofstream(dir / "DEFAULT.PLT", std::ios::binary) << " 3 \r\n 84 \r\n 67 \r\n 68 \r\n";
}

int CountColour(const RgbPicture& screen, const ShownPicture& shown, int x0, int y0, int x1, int y1,
                video::Rgb colour) {
  int count = 0;
  // X and Y round up for both edges, so rectangles that adjoin on the graphics screen share no
  // screen pixel and leave none out.
  for (int y = shown.Y(y0); y < shown.Y(y1); ++y)
    for (int x = shown.X(x0); x < shown.X(x1); ++x) count += screen.At(x, y) == colour ? 1 : 0;
  return count;
}

double SameShare(const RgbPicture& a, const RgbPicture& b, const ShownPicture& shown) {
  int same = 0, all = 0;
  for (int y = shown.top; y < shown.top + shown.size.height; ++y)
    for (int x = shown.left; x < shown.left + shown.size.width; ++x, ++all)
      same += a.At(x, y) == b.At(x, y) ? 1 : 0;
  return static_cast<double>(same) / all;
}

bool LoggedTerminal::WaitFor(const std::string& text, int timeout_ms) {
  // The first look comes at once, and one more follows when the time is up: a limit of 250 ms
  // gives looks at 0, 100, 200 and 300.
  for (int waited = 0;; waited += 100) {
    if (std::filesystem::exists(log_)) vt_.Sync(ReadText(log_));
    if (vt_.Shows(text)) return true;
    if (waited >= timeout_ms) return false;
    usleep(100'000);
  }
}

void LoggedTerminal::Keys(const std::string& keys) const {
  const std::string command =
      "DISPLAY=" + display_ + " xdotool mousemove 300 200 " + keys + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

bool LoggedTerminal::Press(const std::string& keys, const std::string& then, int timeout_ms) {
  Keys(keys);
  return WaitFor(then, timeout_ms);
}

std::string LoggedTerminal::QuietLog() const {
  std::string log = Log();
  // Gives up after 40 looks, about 20 seconds, and returns the log as last read even if it is
  // still growing.
  for (int look = 0; look < 40; ++look) {
    usleep(500'000);
    std::string now = Log();
    if (now == log) break;
    log = std::move(now);
  }
  return log;
}

}  // namespace gmecm::test
