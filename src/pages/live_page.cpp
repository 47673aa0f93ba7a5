#include "pages/live_page.hpp"

#include "uikit/console.hpp"

namespace gmecm::pages {

void EnterPage(link::CycleContext& cycle, float page) {
  uikit::Kit& kit = cycle.kit;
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

void HandBack(link::CycleContext& cycle) {
  cycle.kit.MessageText = cycle.page.PageCommand.Take();
}

}  // namespace gmecm::pages
