/*
 * Puts one fixed screen on the real terminal and holds it until a key, a mouse event or a quit
 * request. RunTerminalSession builds clock, screen, terminal and keyboard in the order they depend
 * on each other, Draw fills the screen once, and a polling loop then waits. Frame and colour bar
 * are written as CP437 bytes.
 */
#include "shell/terminal_session.hpp"

#include <string>

#include "platform/clock.hpp"
#include "platform/keyboard.hpp"
#include "platform/signals.hpp"
#include "platform/terminal.hpp"
#include "platform/text_screen.hpp"
#include "version.hpp"

namespace gmecm::shell {
namespace {

void Draw(platform::TextScreen& screen) {
  screen.SetTextColours(7, 0);
  screen.ClearScreen();
  // A double frame around the title.
  screen.MoveCursor(2, 20);
  screen.SetTextColours(15, 1);
  screen.PutText("\xC9" + std::string(38, '\xCD') + "\xBB", false);
  screen.MoveCursor(3, 20);
  screen.PutText("\xBA", false);
  screen.SetTextColours(14, 1);
  // The fixed words take 26 of the 38 columns, so kVersionText may have at most 12 characters; a
  // longer one would wrap the unsigned padding length below.
  const std::string title = std::string("  gmecm ") + kVersionText + "  GM ECM ALDL link";
  screen.PutText(title + std::string(38 - title.size(), ' '), false);
  screen.SetTextColours(15, 1);
  screen.PutText("\xBA", false);
  screen.MoveCursor(4, 20);
  screen.PutText("\xC8" + std::string(38, '\xCD') + "\xBC", false);

  screen.MoveCursor(6, 20);
  screen.SetTextColours(10, 0);
  screen.PutText("\xDA\xC4\xC4 colours \xC4\xC4\xBF ", false);
  for (int colour = 0; colour < 16; ++colour) {
    screen.SetTextColours(colour, colour == 0 ? 7 : 0);
    screen.PutText("\xDB", false);
  }
  screen.MoveCursor(8, 20);
  screen.SetTextColours(16 + 12, 0);
  screen.PutText("\xAF blinking \xAE", false);

  screen.MoveCursor(10, 20);
  screen.SetTextColours(0, 7);
  screen.PutText(" Press any key to end ", false);
  screen.SetTextColours(7, 0);
  screen.MoveCursor(10, 43, true);
}

}  // namespace

int RunTerminalSession() {
  platform::SystemClock clock;
  platform::TextScreen screen;
  platform::Terminal terminal(screen, clock);
  platform::Keyboard keyboard(terminal);
  Draw(screen);
  while (!platform::QuitRequested()) {
    // Input is read before waiting, so a key already pressed ends the session at once.
    if (!keyboard.ReadKey().empty() || keyboard.ReadMouse()) break;
    keyboard.WaitForInput(1000);
  }
  return 0;
}

}  // namespace gmecm::shell
