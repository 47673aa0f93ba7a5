// The test picture on real terminals, through the presenter each one gets at start: xterm
// with sixel under an X server of the test's own, read back from a screenshot; tmux, which
// shows no pictures, read back as the braille text it holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pictures/sixel_presenter.hpp"
#include "support/child_process.hpp"
#include "support/pty.hpp"
#include "support/temp_dir.hpp"
#include "support/test_picture.hpp"
#include "support/x_display.hpp"

namespace gmecm::test {
namespace {

// The report the driver writes once the picture is up; empty when it did not come.
std::string WaitForReport(const std::filesystem::path& path) {
  for (int look = 0; look < 200; ++look) {
    if (std::filesystem::exists(path)) {
      const std::string text = ReadText(path);
      if (text.ends_with("\n")) return text;
    }
    usleep(100'000);
  }
  return {};
}

// The number pair after "name=" in the report: "picture=433x325".
std::pair<int, int> Size(const std::string& report, const std::string& name) {
  const std::size_t at = report.find(name + "=");
  if (at == std::string::npos) return {0, 0};
  int width = 0, height = 0;
  std::sscanf(report.c_str() + at + name.size() + 1, "%dx%d", &width, &height);
  return {width, height};
}

TEST(GraphicsOnRealTerminals, XtermShowsTheSixelPictureInItsColours) {
  if (!ProgramThere("xterm")) GTEST_SKIP() << "xterm is not installed (Debian package xterm)";
  XDisplay x;
  NEED_X_DISPLAY(x);
  TempDir dir;
  const std::filesystem::path report_path = dir / "report";
  Child xterm({"xterm", "-ti", "vt340", "-geometry", "80x25+0+0", "-e", GMECM_SHOW_PICTURE,
               "--report", report_path.string()},
              {"DISPLAY=" + x.Name(), "WAYLAND_DISPLAY=", "LANG=C.UTF-8", "LC_ALL="});
  const std::string report = WaitForReport(report_path);
  ASSERT_NE(report, "") << "the driver did not come up in xterm";
  EXPECT_TRUE(report.starts_with("mode=sixel ")) << report;
  const auto [width, height] = Size(report, "picture");
  const auto [cell_width, cell_height] = Size(report, "cell");
  EXPECT_GT(cell_width, 0) << "xterm tells its cell size: " << report;
  ASSERT_GT(width, 0) << report;

  // The picture as the presenter scaled it, in the colours of the PC palette: the screen
  // shows it pixel for pixel once its colours (sent as percentages) are taken back to them.
  const video::GraphicsScreen picture = TestPicture();
  RgbPicture expected{width, height, {}};
  for (const std::uint8_t colour : pictures::ScalePixels(picture, {width, height}))
    expected.pixels.push_back(video::kPcPalette[colour]);
  PicturePlace place;
  RgbPicture screen;
  for (int look = 0; look < 50 && place.x < 0; ++look) {
    std::string error;
    screen = NearestPcColours(x.Screenshot(error));
    ASSERT_EQ(error, "");
    place = FindPicture(screen, expected);
    if (place.x < 0) usleep(200'000);
  }
  EXPECT_GE(place.x, 0) << "the picture of " << width << "x" << height << " on the X screen";
  // Every colour of the picture shows there: band n of the upper half is colour n.
  for (int band = 0; band < 16 && place.x >= 0; ++band)
    EXPECT_EQ(screen.At(place.x + (band * 40 + 20) * width / 640, place.y + 100 * height / 480),
              video::kPcPalette[static_cast<std::size_t>(band)])
        << "band " << band;
}

TEST(GraphicsOnRealTerminals, TmuxShowsTheBrailleText) {
  if (!ProgramThere("tmux")) GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
  TempDir dir;
  const std::filesystem::path report_path = dir / "report";
  const std::string socket = "gmecm-graphics-" + std::to_string(getpid());
  const std::string command = std::string(GMECM_SHOW_PICTURE) + " --report " + report_path.string();
  const std::string tmux = "env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 LC_ALL= tmux -u -L " +
                           socket + " -f /dev/null";
  ASSERT_EQ(std::system((tmux + " new-session -d -x 80 -y 30 '" + command + "'").c_str()), 0);
  const std::string report = WaitForReport(report_path);
  std::string pane;
  for (int look = 0; look < 50; ++look) {
    std::FILE* capture = popen((tmux + " capture-pane -p").c_str(), "r");
    ASSERT_NE(capture, nullptr);
    pane.clear();
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0) pane.append(buffer, n);
    pclose(capture);
    if (pane.find("12:34:56.7") != std::string::npos) break;
    usleep(100'000);
  }
  std::system((tmux + " kill-server").c_str());
  ASSERT_NE(report, "") << "the driver did not come up in tmux";
  EXPECT_TRUE(report.starts_with("mode=text ")) << report;
  std::vector<std::string> rows;
  for (std::size_t start = 0; start < pane.size();) {
    const std::size_t end = std::min(pane.find('\n', start), pane.size());
    rows.push_back(pane.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_GE(rows.size(), 30U) << pane;
  // The overlay's characters in their rows (its blanks over the bands show the dots).
  EXPECT_TRUE(rows[0].starts_with("H=Help")) << rows[0];
  EXPECT_NE(rows[0].find("X=Expand"), std::string::npos) << rows[0];
  EXPECT_NE(rows[29].find("12:34:56.7"), std::string::npos) << rows[29];
  // The colour bands of rows 2-15 are full braille cells after the black band's blanks.
  std::string bands = "     ";
  for (int cell = 0; cell < 75; ++cell) bands += "\u28ff";
  EXPECT_EQ(rows[5], bands);
}

// A window asked for where there is no desktop: the program says why and leaves the
// terminal as it found it.
TEST(GraphicsOnRealTerminals, AWindowWithoutADesktopIsRefusedInWords) {
  TempDir dir;
  PtyOptions options;
  options.env.push_back("DISPLAY=");
  options.env.push_back("WAYLAND_DISPLAY=");
  options.working_directory = dir.path().string();
  PtyProcess program({GMECM_BINARY, "--sound", "off", "--graphics", "window"}, options);
  const std::optional<int> status = program.WaitExit(10'000);
  ASSERT_TRUE(status.has_value()) << program.Output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << StatusText(*status);
  EXPECT_NE(program.Output().find("gmecm: cannot open a window: "), std::string::npos)
      << program.Output();
  EXPECT_EQ(SttyText(program.SlaveTermios()), SttyText(program.InitialTermios()));
}

}  // namespace
}  // namespace gmecm::test
