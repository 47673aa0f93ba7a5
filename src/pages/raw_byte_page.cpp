/*
 * Shows one third of the pack's bytes at a time and runs the page loop around that drawing. The
 * subpage lives in the caller's counters, so it survives leaving the page. Each turn redraws all
 * rows, and PutChanged skips those already on screen.
 */
#include "pages/raw_byte_page.hpp"

#include "pages/screen_text.hpp"
#include "uikit/console.hpp"
#include "uikit/number_text.hpp"
#include "util/one_based.hpp"

namespace gmecm::pages {
namespace {

// A counter outside 0..2 falls back to 0, which keeps the byte numbers below within 1..63.
int ShownSubpage(float subpage) {
  const int s = uikit::IntPart(subpage);
  return s >= 0 && s < kRawSubpages ? s : 0;
}

}  // namespace

void DrawRawBytes(uikit::Kit& kit, const logging::FormTables& forms, const decode::RawPack* bytes,
                  float subpage) {
  const int s = ShownSubpage(subpage);
  PutPictureChanged(kit, 25, 50, "Subpage #_/3, press 1 to switch", {static_cast<float>(s + 1)});
  // For subpage 1, bytes 22 to 42 land on rows 3 to 23.
  const int first = kRawBytesPerSubpage * s + 1;
  for (int u = first; u < first + kRawBytesPerSubpage; ++u) {
    const int row = u - kRawBytesPerSubpage * s + 2;
    PutChanged(kit, row, 13, WithinRow(13, util::At(forms.ValueLabels, u)));
    uikit::SetColour(kit, 15, -1);
    if (bytes != nullptr) {
      // Byte numbers and labels count from 1, the pack's array from 0.
      PutPictureChanged(kit, row, 2, "## = ### _: ",
                        {static_cast<float>(u), (*bytes)[static_cast<std::size_t>(u - 1)]});
    } else {
      PutPictureChanged(kit, row, 2, "## =     : ", {static_cast<float>(u)});
    }
    uikit::SetColour(kit, uikit::pair::kText);
  }
}

void RawBytePage(link::CycleContext& cycle, PageCounters& counters) {
  EnterPage(cycle, kRawBytePage);
  // The frame and the last values at once, before the first cycle's exchange.
  DrawRawBytes(cycle.kit, cycle.forms, decode::GoodPackBytes(cycle.decode), counters.RawSubpage);
  for (;;) {
    link::AcquisitionCycle(cycle);
    if (PageEnds(cycle.page.PageCommand)) break;
    DrawRawBytes(cycle.kit, cycle.forms, decode::GoodPackBytes(cycle.decode), counters.RawSubpage);
    DrawNotInLog(cycle, "raw bytes");
    link::WaitForNextTurn(cycle);
  }
  // Tested before HandBack, which empties PageCommand. Counter 1 becomes 2; counter 2 becomes 3
  // and wraps to 0.
  if (cycle.page.PageCommand.IsPageDigit(kRawBytePage)) {
    counters.RawSubpage = static_cast<float>(ShownSubpage(counters.RawSubpage) + 1);
    if (counters.RawSubpage >= kRawSubpages) counters.RawSubpage = 0;
  }
  HandBack(cycle);
}

}  // namespace gmecm::pages
