/*
 * Shows sample boxes in the kit's colours and runs a menu over them in a loop that changes those
 * colours. Each pass of EditColours draws the samples, builds the menu lines with the current
 * values and handles one choice. Changes go straight into kit.KitColours, so the next pass shows
 * them at once. They reach the colour file only through the save item.
 */
#include "uikit/colour_editor.hpp"

#include <array>
#include <string>

#include "os/clock.hpp"
#include "uikit/colours.hpp"
#include "uikit/console.hpp"
#include "uikit/frame.hpp"
#include "uikit/menu.hpp"
#include "uikit/number_text.hpp"
#include "uikit/text.hpp"
#include "util/one_based.hpp"

namespace gmecm::uikit {
namespace {

// Entry 0 is a filler, so that a role's number is also its index here.
constexpr std::array<std::string_view, 16> kRoleTexts = {
    "",
    "A  =  Common background",
    "B  =  Background menubox",
    "C  =  Present choise menubox",
    "D  =  Background faultbox",
    "E  =  Background inofbox",
    "F  =  Background head titel",
    "G  =  Function key's",
    "H  =  Info beam",
    "I  =  Shadow effect's",
    "J  =  Common letter color",
    "K  =  Letter color menubox",
    "L  =  Letter color faultbox",
    "M  =  Letter color infobox",
    "N  =  Letter color head titel",
    "O  =  Letter color info-beam",
};

// These numbers follow the order of the key letters given to MenuSelect: A-O are 1-15, P is 16, Q
// is 17 and F1 is 18.
constexpr int kBlackAndWhiteItem = 16;
constexpr int kSaveItem = 17;
constexpr char kF1Text = '\xAE';  // F1 arrives as this character while the menu runs

void PutAt(Kit& kit, int row, int column, std::string_view text) {
  kit.screen.MoveCursor(row, column);
  kit.screen.PutText(text, false);
}

// The highest value a role cycles through: backgrounds A-G 7, foregrounds H-O 15.
int RoleMaximum(int role) {
  return role <= role::G ? 7 : 15;
}

// Repaints everything from kit.KitColours. The order matters where samples overlap: the info bar's
// lines come first, and the button and its shadow are written over them.
void DrawSamples(Kit& kit) {
  const ColourRoles& c = kit.KitColours;
  kit.screen.SetViewportWholeScreen();
  SetColour(kit, 15, c[role::A]);
  kit.screen.ClearScreen();

  // The title bar.
  SetColour(kit, ColoursOf(c, pair::kTitle));
  DrawFrame(kit, {1, 12, 3, 72}, WindowStyle::kDouble, c[role::A]);
  SetColour(kit, 15, c[role::A]);
  const std::string date = os::DateText(kit.clock);
  // The date's parts are reordered, counting positions from 1: a text of the form 12-31-1999
  // becomes 31-12-99.
  PutAt(kit, 2, 2, Mid(date, 4, 3) + Mid(date, 1, 3) + Mid(date, 9, 2));
  PutAt(kit, 3, 76, kCurrentDriveText);
  SetColour(kit, ColoursOf(c, pair::kTitle));
  PutAt(kit, 2, 13, "   HEAD       HEAD TITEL PROGRAM                  v. X.X   ");

  // An information box.
  SetColour(kit, 15, c[role::E]);
  DrawFrame(kit, {15, 59, 18, 78}, WindowStyle::kDouble, c[role::A]);
  SetColour(kit, ColoursOf(c, pair::kInfoBox));
  PutAt(kit, 16, 60, " HELP & INFO      ");
  PutAt(kit, 17, 60, "     SCREENE      ");

  // A fault box.
  SetColour(kit, 15, c[role::D]);
  DrawFrame(kit, {8, 60, 11, 75}, WindowStyle::kDouble, c[role::A]);
  SetColour(kit, ColoursOf(c, pair::kFaultBox));
  PutAt(kit, 9, 61, "FAULT & ERROR ");
  PutAt(kit, 10, 61, "   SCREENE    ");

  SetColour(kit, ColoursOf(c, pair::kText));
  PutAt(kit, 8, 2, "LETTER-COLOR");

  // The info bar.
  SetColour(kit, ColoursOf(c, pair::kInfoBar));
  // 37 + 4 + 37 characters fill columns 2-79, the same width as the two lines below.
  PutAt(kit, 23, 2, Repeat(37, 196) + "info" + Repeat(37, 196));
  PutAt(kit, 25, 2, Repeat(78, 196));
  PutAt(kit, 24, 2, Spaces(78));
  SetColour(kit, c[role::O], c[role::A]);
  PutAt(kit, 24, 60, "Letters in info beam");

  // A key-footer button.
  SetColour(kit, 15, c[role::G]);
  PutAt(kit, 24, 2, "Function key's ");
  SetColour(kit, ColoursOf(c, pair::kShadow));
  // The button's text takes columns 2-16. Its shadow is one cell to the right at column 17 and a
  // row beneath, shifted by one to columns 3-17.
  PutAt(kit, 24, 17, Repeat(1, 220));
  PutAt(kit, 25, 3, Repeat(15, 223));
}

// Item 0 stays empty, so that the menu's choice numbers match the role numbers and the item
// constants.
std::array<std::string, 19> MenuItems(const ColourRoles& roles) {
  std::array<std::string, 19> items;
  for (int r = 1; r <= 15; ++r)
    util::At(items, r) = std::string(util::At(kRoleTexts, r)) + NumberText(util::At(roles, r));
  items[kBlackAndWhiteItem] = "P  =  Black & White";
  items[kSaveItem] = "Q  =  Back and save new color's.";
  items[18] = "F1 =  Restore 'Old' color's.";
  return items;
}

}  // namespace

// The range is tested before the table is read, so 0 and 16 give an empty text.
std::string_view ColourRoleText(int role) {
  return role >= 1 && role <= 15 ? util::At(kRoleTexts, role) : "";
}

bool EditColours(Kit& kit) {
  // A reference, not a copy: each step changes the kit's own table.
  ColourRoles& roles = kit.KitColours;
  for (;;) {
    DrawSamples(kit);
    kit.keyboard.AssignSoftKey(1, std::string(1, kF1Text));
    const std::array<std::string, 19> items = MenuItems(roles);
    auto [foreground, background] = ColoursOf(roles, pair::kMenu);
    const int choice =
        MenuSelect(kit, items, std::string("ABCDEFGHIJKLMNOPQ") + kF1Text,
                   "Make your choise and press |VENTER|v...", foreground, background);
    // F1 stands for the menu character only while the menu runs.
    kit.keyboard.AssignSoftKey(1, "");

    if (choice >= 1 && choice <= 15) {
      std::int16_t& value = util::At(roles, choice);
      // Role A goes from 6 to 7 and then to 0, while role H goes on to 15 before it returns to 0.
      value = static_cast<std::int16_t>(value + 1);
      if (value > RoleMaximum(choice)) value = 0;
    } else if (choice == kBlackAndWhiteItem) {
      roles = kBlackAndWhiteColours;
    } else if (choice == kSaveItem) {
      SaveKitColours(kit);
      return true;
    } else {
      return false;
    }
  }
}

}  // namespace gmecm::uikit
