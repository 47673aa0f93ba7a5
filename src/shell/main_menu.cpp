#include "shell/main_menu.hpp"

#include <string>

#include "link/exchange.hpp"
#include "logging/data_log.hpp"
#include "os/clock.hpp"
#include "pages/live_page.hpp"
#include "shell/box_texts.hpp"
#include "shell/load_forms.hpp"
#include "uikit/console.hpp"
#include "uikit/frame.hpp"
#include "uikit/func2.hpp"
#include "uikit/menu.hpp"
#include "uikit/number_text.hpp"
#include "uikit/window.hpp"
#include "util/one_based.hpp"

namespace gmecm::shell {
namespace {

constexpr char kF1Text = '\xAE';  // F1 arrives as this character while the menu runs

bool NeedsLink(int choice) {
  return choice >= 1 && choice <= 7;
}

// The pages: what they end with may start another page.
bool HandsBack(int choice) {
  return choice >= 1 && choice <= 7;
}

// Draws the menu's screen and lets the user choose; returns MenuSelect's result.
int ChooseFromMenu(Program& program) {
  uikit::Kit& kit = program.kit;
  uikit::DrawTitleBar(kit, program.constants.VersionNumber);

  logging::LogContext ctx = LogContextOf(program);
  std::string problems;
  if (logging::IsLogging(program.log)) {
    // The closing record takes the recording mark's step, as the page's records did.
    logging::UpdateRecordingMark(program.log.RecordingMark, kit.screen, program.ColourTable,
                                 os::SecondsSinceMidnight(kit.clock));
    problems = logging::StopLogging(
        program.log, ctx, [&] { return LoadFormsAndOpenLog(program, ctx); },
        logging::StopKey::kBeforeNewPack);
  }
  if (const std::string more = logging::AllocateDiskBuffer(program.log, ctx); !more.empty())
    problems += (problems.empty() ? "" : "\r") + more;
  kit.screen.ClearScreen();
  ShowProblems(program, problems);

  static const std::array<std::string, 13> kItems = {
      "",
      "1 = Raw acquired byte values  ",
      "2 = ECM 'bit' status values   ",
      "3 = Fuel-trim cells (BLM/INT) ",
      "4 = Summary of critical values",
      "5 = Speed and Time pass calcs ",
      "6 = Display/Clear Error codes ",
      "7 = ECM/EPROM memory dump     ",
      "8 = Change default settings   ",
      std::string(1, uikit::kMenuSeparator),
      "9 = Exit program             ",
      "",
      "",
  };
  kit.keyboard.AssignSoftKey(1, std::string(1, kF1Text));
  auto [foreground, background] = uikit::ColoursOf(program.ColourTable, uikit::pair::kMenu);
  const int choice = uikit::MenuSelect(kit, kItems, std::string("12345678 9\x1b") + kF1Text,
                                       "Make your choice ...", foreground, background);
  program.ColourTable[uikit::pair::kMenu.foreground] = static_cast<std::int16_t>(foreground);
  program.ColourTable[uikit::pair::kMenu.background] = static_cast<std::int16_t>(background);
  kit.keyboard.AssignSoftKey(1, "");
  return choice;
}

}  // namespace

void ExitScreen(Program& program) {
  uikit::Kit& kit = program.kit;
  // Every file the program holds open is closed here (the serial port, too, with the link).
  ShowProblems(program, ShutDown(program));
  const auto [fg, bg] = uikit::ColoursOf(program.ColourTable, uikit::pair::kInfoBox);
  uikit::OpenTextWindow(kit, kExitText, fg, bg);
  uikit::Pause(kit, 20);
  uikit::CloseWindow(kit);
  kit.screen.SetViewportWholeScreen();
  uikit::SetColour(kit, 7, 0);
  kit.screen.ClearScreen();
}

namespace {

bool RunPages(Program& program, int choice, const MenuScreens& screens) {
  for (;;) {
    // A replay has no port: its log stands for the ECM, with no link to test.
    if (NeedsLink(choice) && program.settings.EcmMode == 0 && !program.replay &&
        screens.LinkTestScreen != nullptr) {
      screens.LinkTestScreen(program);
      if (program.link.LinkVerified != 1) return false;
    }
    program.pages.CurrentPage = static_cast<float>(choice);
    const Screen screen =
        choice >= 1 && choice <= 11 ? util::At(screens.ByChoice, choice) : nullptr;
    if (screen != nullptr) {
      screen(program);
    } else {
      program.kit.MessageText.clear();  // a screen that is not there hands nothing over
    }
    if (choice == kExitChoice || choice == kEscChoice) return true;
    // Only a page hands a key over; the other screens leave their message texts (or the
    // file-missing flag "2") in MessageText, which must not start a page.
    if (!HandsBack(choice)) return false;
    const double next = uikit::TextNumber(program.kit.MessageText);
    if (!(next > 0 && next < 7)) return false;
    program.kit.MessageText.clear();
    if (next != static_cast<double>(uikit::IntPart(next))) return false;  // no page has it
    choice = uikit::IntPart(next);
  }
}

}  // namespace

bool PageLoop(Program& program, int choice, const MenuScreens& screens) {
  const bool quit = RunPages(program, choice, screens);
  // Back at the menu nobody polls: the other modules on the line may talk again.
  link::ReleaseBus(program.link);
  return quit;
}

void MainMenu(Program& program, const MenuScreens& screens) {
  for (;;) {
    const int choice = ChooseFromMenu(program);
    if (choice == kHelpChoice) {
      program.kit.MessageText = std::string(kMenuHelpText);
      uikit::ShowMessage(program.kit, uikit::MessageKind::kInfo);
      continue;
    }
    if (PageLoop(program, choice, screens)) return;
  }
}

}  // namespace gmecm::shell
