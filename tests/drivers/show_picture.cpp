// Shows the test picture (tests/support/test_picture) on the terminal it runs in, through
// the presenter the terminal chooses at start, until a key is pressed or a minute passed.
// Writes what it chose to the file named by --report: "mode=sixel cell=6x13 picture=416x312".
#include <sys/ioctl.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <string>

#include "keys/keyboard.hpp"
#include "os/clock.hpp"
#include "os/signals.hpp"
#include "pictures/picture_presenter.hpp"
#include "pictures/sixel_presenter.hpp"
#include "support/test_picture.hpp"
#include "terminal/terminal.hpp"
#include "video/text_screen.hpp"

// Puts a test picture on a graphics screen, presents it once through the terminal, optionally
// writes a one-line report, then waits for a key. The screen is attached to the terminal before it
// is switched to graphics and painted, and the report comes after the first Present. Exit status
// is 0 after a normal end or a QuitRequest, 1 after another standard exception and 3 when the
// report cannot be opened.
int main(int argc, char** argv) {
  using namespace gmecm;
  std::string report;
  std::string mode = "auto";
  // Options come in name and value pairs; a last name without a value is ignored: with "--report
  // out --graphics", argc is 4 and the loop stops at i = 3.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--report") report = argv[i + 1];
    if (name == "--graphics") mode = argv[i + 1];
  }
  std::setlocale(LC_ALL, "");
  os::InstallSignalHandlers();
  try {
    os::SystemClock clock;
    video::TextScreen screen;
    terminal::TerminalOptions options;
    options.graphics =
        mode == "text" ? pictures::GraphicsMode::kText : pictures::GraphicsMode::kAuto;
    terminal::Terminal terminal(screen, clock, options);
    keys::Keyboard keyboard(terminal);
    video::GraphicsScreen graphics = test::TestPicture();
    // A second copy to repaint from, so the result does not depend on what SwitchToGraphics leaves
    // in the attached one.
    const video::GraphicsScreen picture = test::TestPicture();
    terminal.ShowGraphics(&graphics);
    graphics.SwitchToGraphics(screen);
    for (int y = 0; y < video::kGraphicsHeight; ++y)
      for (int x = 0; x < video::kGraphicsWidth; ++x) graphics.SetPixel(x, y, picture.Pixel(x, y));
    for (int row = 1; row <= video::kOverlayRows; ++row)  // the overlay's characters too
      for (int column = 1; column <= video::kOverlayColumns; ++column) {
        const video::OverlayCell cell = picture.Overlay(row, column);
        if (cell.ch != ' ')
          graphics.PutText(row, column, std::string(1, static_cast<char>(cell.ch)), cell.foreground,
                           cell.background);
      }
    terminal.Present();

    const pictures::GraphicsChoice& choice = terminal.Graphics();
    int rows = 0, columns = 0;
    {
      winsize size{};
      // If standard output is no terminal, rows and columns stay 0 and go into the sizes below as
      // such.
      if (ioctl(1, TIOCGWINSZ, &size) == 0) {
        rows = size.ws_row;
        columns = size.ws_col;
      }
    }
    const pictures::CellSize cell = pictures::CellSizeOf(choice.terminal, {rows, columns});
    // Worked out whatever mode was chosen, so a text-mode report carries a sixel size too.
    const pictures::PictureSize fit = pictures::SixelPictureSize({rows, columns}, cell);
    if (!report.empty()) {
      std::FILE* file = std::fopen(report.c_str(), "w");
      if (file == nullptr) return 3;
      std::fprintf(file, "mode=%s cell=%dx%d picture=%dx%d terminal=%dx%d note=%s\n",
                   std::string(pictures::GraphicsModeName(choice.mode)).c_str(), cell.width,
                   cell.height, fit.width, fit.height, columns, rows, choice.note.c_str());
      std::fclose(file);
    }
    for (int turn = 0; turn < 60 && !keyboard.KeyWaiting(); ++turn) keyboard.WaitForInput(1000);
    graphics.SwitchToText(screen);
    // The terminal holds a pointer to graphics, which is declared later and so destroyed first.
    terminal.ShowGraphics(nullptr);
  } catch (const keys::QuitRequest&) {
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "show_picture: %s\n", e.what());
    return 1;
  }
  return 0;
}
