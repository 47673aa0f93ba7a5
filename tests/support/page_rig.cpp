/*
 * Runs live pages one after another on a manual clock and keeps copies of the screen on the way.
 * The constructor hooks the input before any page runs; Run then follows the page number each page
 * leaves in MessageText.
 */
#include "support/page_rig.hpp"

#include "pages/bit_status_page.hpp"
#include "pages/raw_byte_page.hpp"
#include "pages/summary_page.hpp"
#include "support/form_fixture.hpp"
#include "uikit/number_text.hpp"

namespace gmecm::test {

PageRig::PageRig(const config::Settings& settings, bool shipped_forms) : rig(settings) {
  if (shipped_forms)
    rig.log_context.form_dirs = {std::filesystem::path(GMECM_SOURCE_DIR) / "forms"};
  rig.Start();
  rig.input.watch = [this] {
    // Only the next time is checked, so LookAt times must be given in rising order.
    while (looks.size() < look_times.size() && Seconds() >= look_times[looks.size()])
      looks.push_back(rig.screen);
    if (on_poll) on_poll();
  };
  rig.input.on_key = [this] { seen.push_back(rig.screen); };
}

void PageRig::Key(const std::string& key, std::int64_t after_ms) {
  rig.script.Key(key, after_ms);
}

std::vector<int> PageRig::Run(int page) {
  std::vector<int> run;
  for (;;) {
    run.push_back(page);
    rig.page.CurrentPage = static_cast<float>(page);
    if (page == 1) {
      pages::RawBytePage(rig.ctx, counters);
    } else if (page == 2) {
      pages::BitStatusPage(rig.ctx, counters);
    } else if (page == 4) {
      pages::SummaryPage(rig.ctx, counters);
    } else {
      return run;
    }
    const double next = uikit::TextNumber(rig.kit.MessageText);
    // 3, 5 and 6 pass too: they are added to run and end it on the next round.
    if (!(next > 0 && next < 7)) return run;
    rig.kit.MessageText.clear();
    page = static_cast<int>(next);
  }
}

}  // namespace gmecm::test
