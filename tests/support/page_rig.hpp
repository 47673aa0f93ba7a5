#pragma once
// The live pages on the acquisition cycle, as the main menu runs them: a CycleRig on the
// manual clock with the shipped form files (or the fixture's), the pages' counters, and the
// main menu's page loop. Keys are scripted in time; as each one is taken the rig keeps the
// screen as the page had drawn it, so a test sees what the user saw when pressing it.

#include <functional>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "pages/live_page.hpp"
#include "platform/text_screen.hpp"
#include "support/cycle_rig.hpp"
#include "support/program_fixture.hpp"

namespace gmecm::test {

struct PageRig {
  explicit PageRig(const config::Settings& settings, bool shipped_forms = true);

  // A key `after_ms` after the previous one (or after the start).
  void Key(const std::string& key, std::int64_t after_ms);
  // Keeps the screen as it stands at `seconds` on the manual clock (as the first poll for
  // keys from then on finds it), without a key that would make the page take a turn.
  void LookAt(double seconds) { look_times.push_back(seconds); }

  // Runs live page `page` (1, 2 or 4) and every page it hands over to, as the main menu's
  // page loop does, until a page hands back something else (Esc's "STOP"). Returns the
  // pages in the order they ran.
  std::vector<int> Run(int page);

  // Seconds on the manual clock since the rig was made.
  double Seconds() const { return static_cast<double>(rig.clock.MonotonicMicros()) / 1e6; }
  std::string Row(const platform::TextScreen& screen, int row) const { return screen.RowText(row); }

  CycleRig rig;
  pages::PageCounters counters;
  // The screen as each scripted key was taken.
  std::vector<platform::TextScreen> seen;
  // The screen at each LookAt time.
  std::vector<double> look_times;
  std::vector<platform::TextScreen> looks;
  // Runs on every poll for keys, before the key (if any) is acted on.
  std::function<void()> on_poll;
};

}  // namespace gmecm::test
