#include "shell/startup.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "decode/ecm_profile.hpp"
#include "logging/data_log.hpp"
#include "shell/box_texts.hpp"
#include "shell/load_forms.hpp"
#include "shell/settings_editor.hpp"
#include "uikit/colours.hpp"
#include "uikit/console.hpp"
#include "uikit/diversen.hpp"
#include "uikit/func2.hpp"
#include "uikit/number_text.hpp"
#include "uikit/window.hpp"
#include "video/cp437.hpp"

namespace gmecm::shell {
namespace {

// The banner as it looks on screen; converted to CP437 when drawn.
constexpr std::array<std::string_view, 9> kBanner = {
    "         ▄██████████▄          ▄██████████▄          ▄████▄▄████▄",
    "        ██                    ██                    ██    ██    ██",
    "        ██                    ██                    ██    ██    ██",
    "        ██                    ██                    ██    ██    ██",
    "  GM -  ██████████            ██                    ██    ██    ██",
    "        ██                    ██                    ██    ██    ██",
    "        ██                    ██                    ██    ██    ██",
    "        ██                    ██                    ██          ██",
    "         ▀███████████▄   ▓▓    ▀███████████▄   ▓▓   ██          ██   ▓▓",
};

void Line(video::TextScreen& screen, std::string_view text) {
  screen.PutText(text, true);
}

void LineAt(video::TextScreen& screen, int column, std::string_view text) {
  screen.MoveCursor(screen.CurrentRow(), column);
  screen.PutText(text, true);
}

}  // namespace

void SetConstants(Program& program) {
  Constants& k = program.constants;
  k.VersionNumber = 8.52f;
  k.UpdateDate = "??/??/2002";
  k.ValueCount = 88;
  k.MaxLinkAttempts = 1000;
  k.HorsepowerTopSpeed = 140;
  k.DrivelineEfficiency = 0.85f;
  k.EcmTypeCount = config::EcmTypeCount;
  program.link.LinksToGo = 1;
  program.log.LogState = std::string(logging::kLogOff);
}

void DrawSplashScreen(Program& program) {
  uikit::Kit& kit = program.kit;
  video::TextScreen& screen = kit.screen;
  uikit::SetColour(kit, uikit::pair::kText);
  screen.SetViewportWholeScreen();
  screen.ClearScreen();
  Line(screen, "");
  Line(screen, "                          'Tarvel Software'");
  Line(screen, "");
  for (std::string_view row : kBanner) Line(screen, video::Cp437FromUtf8(row));
  Line(screen, "");
  LineAt(screen, 23, "Automotive Diagnostic Software");
  Line(screen, "");
  LineAt(screen, 6, "GM ECM Communications Program for MAF & SD 8192-baud TPI cars 1986-92");
  Line(screen, "");
  screen.MoveCursor(screen.CurrentRow(), 10);
  uikit::PutPicture(kit, " Ver #.##", {program.constants.VersionNumber}, false);
  screen.PutText(", updated " + program.constants.UpdateDate, true);
  Line(screen, "");
  Line(screen, "");
  Line(screen, "");
  screen.MoveCursor(23, 22);
  screen.PutText("Hit any key, or wait 15 seconds.", false);
}

bool SplashCountdown(Program& program, float deadline) {
  uikit::Kit& kit = program.kit;
  for (;;) {  // a quit request ends it from inside WaitForInput
    const float now = os::SecondsSinceMidnight(kit.clock);
    if (now > deadline) return false;
    uikit::CursorOff(kit);
    const float left = deadline - now + 1;
    kit.screen.MoveCursor(23, 42);
    uikit::PutNumber(kit, static_cast<float>(uikit::IntPart(left)), false);
    if (!kit.keyboard.ReadKey().empty()) return true;
    // Sleep until the number shown changes (or a key comes), never spinning.
    const double to_next = static_cast<double>(left) - std::floor(static_cast<double>(left));
    const int wait_ms = std::clamp(static_cast<int>(to_next * 1000.0) + 1, 1, 1000);
    kit.keyboard.WaitForInput(wait_ms);
  }
}

void StartUp(Program& program) {
  uikit::Kit& kit = program.kit;
  uikit::CursorOff(kit);
  // The window stack is set up here, by its first use, from the screen as the program
  // found it: window shadows fall on that background.
  uikit::ColourLockOff(kit);
  SetConstants(program);

  uikit::LoadColours(kit, program.ColourTable);
  uikit::SetColour(kit, uikit::pair::kText);
  kit.screen.ClearScreen();
  uikit::MouseInit(kit);
  kit.screen.SetViewportWholeScreen();
  kit.screen.ClearScreen();

  DrawSplashScreen(program);
  const float deadline =
      static_cast<float>(uikit::IntPart(os::SecondsSinceMidnight(kit.clock) + 15.0f));
  // The value, form and bit tables are the program object's own and start empty.
  logging::LogContext ctx = LogContextOf(program);
  std::string problems = LoadFormsAndOpenLog(program, ctx);
  if (const std::string more = logging::AllocateDiskBuffer(program.log, ctx); !more.empty())
    problems += (problems.empty() ? "" : "\r") + more;
  ShowProblems(program, problems);
  SplashCountdown(program, deadline);

  while (decode::NoEcmTypeStored(program.settings.EcmType)) {
    kit.MessageText = std::string(kNoSettingsText);
    uikit::ShowMessage(kit, uikit::MessageKind::kInfo);
    EditSettings(program);
  }
}

}  // namespace gmecm::shell
