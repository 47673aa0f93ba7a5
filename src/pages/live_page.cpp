/*
 * Gives the live pages their common entry, stop test and exit, which a page calls around its own
 * acquisition loop.
 */
#include "pages/live_page.hpp"

#include <string>

#include "decode/state.hpp"
#include "pages/screen_text.hpp"
#include "uikit/console.hpp"

namespace gmecm::pages {

void EnterPage(link::CycleContext& cycle, float page) {
  uikit::Kit& kit = cycle.kit;
  // Viewport and colour are set before the clear, so that it covers the whole screen in the page's
  // colours.
  kit.screen.SetViewportWholeScreen();
  uikit::SetColour(kit, uikit::pair::kText);
  kit.screen.ClearScreen();
  // Set before the banner is drawn, so that it names this page from the start.
  cycle.page.CurrentPage = page;
  link::ShowStatusLine(cycle);
}

bool PageEnds(const link::PageCommand& command) {
  return command.IsStop() || command.IsPageNumber();
}

void DrawNotInLog(link::CycleContext& cycle, std::string_view what) {
  if (!decode::PackBytesUnknown(cycle.decode)) return;
  uikit::SetColour(cycle.kit, uikit::pair::kInfoBar);
  PutChanged(
      cycle.kit, 24, 2,
      "The " + std::string(what) + " are not in this log: a Brief log holds only the values.");
  // Later drawing uses whatever colours are current, so the text pair is put back.
  uikit::SetColour(cycle.kit, uikit::pair::kText);
}

void HandBack(link::CycleContext& cycle) {
  cycle.kit.MessageText = cycle.page.PageCommand.Take();
}

}  // namespace gmecm::pages
