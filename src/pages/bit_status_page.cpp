#include "pages/bit_status_page.hpp"

#include <string>

#include "decode/state.hpp"
#include "pages/screen_text.hpp"
#include "uikit/console.hpp"
#include "uikit/number_text.hpp"
#include "uikit/picture.hpp"
#include "util/one_based.hpp"

namespace gmecm::pages {
namespace {

constexpr std::size_t kBitNameWidth = 32;
// Without an ECM profile the page counts the most subpages a type has and shows no block.
constexpr int kLastSubpageWithoutProfile = 4;

int ShownSubpage(const decode::EcmProfile* ecm, float subpage) {
  const int s = uikit::IntPart(subpage);
  return s >= 0 && s <= LastBitSubpage(ecm) ? s : 0;
}

// The bit table while it holds a good pack's bits.
const decode::BitGrid* GoodPackBits(const decode::DecodeState& decode) {
  return decode::HoldsGoodPack(decode) && decode.PackBytesKnown ? &decode.BitTable : nullptr;
}

}  // namespace

int LastBitSubpage(const decode::EcmProfile* ecm) {
  return ecm != nullptr ? ecm->BitSubpages - 1 : kLastSubpageWithoutProfile;
}

bool StatusByteShown(const decode::EcmProfile* ecm, int k) {
  return ecm != nullptr && k >= 1 && k <= ecm->ShownStatusBytes;
}

void DrawBitStatus(uikit::Kit& kit, const logging::FormTables& forms, const decode::BitGrid* bits,
                   const decode::EcmProfile* ecm, float subpage) {
  const uikit::ColourRoles& t = kit.ColourTable;
  const int s = ShownSubpage(ecm, subpage);
  PutPictureChanged(kit, 25, 50, "Subpage #_/#_, press 2 to switch",
                    {static_cast<float>(s + 1), static_cast<float>(LastBitSubpage(ecm) + 1)});
  for (int r = 1; r <= decode::kBitRows; ++r) {
    for (int c = 1; c <= 2; ++c) {
      for (int b = 1; b <= 2; ++b) {
        const int k = 2 * c - 2 + b + 4 * s;
        if (!StatusByteShown(ecm, k)) continue;
        const int top = 10 * b - 6;
        const int name_column = 40 * c - 34;
        // The same header on every bit row: only the first one can change the screen.
        if (r == 1) {
          const int slot = util::At(forms.StatusBytes, k);
          std::string header = uikit::Picture("##_:", {static_cast<float>(k)});
          if (slot >= 1 && slot <= decode::kRawByteCount)
            header += util::At(forms.RawByteNames, slot);
          uikit::SetColour(kit, 15, t[uikit::role::G]);
          PutChanged(kit, top, name_column, WithinRow(name_column, header));
        }
        uikit::SetColour(kit, uikit::pair::kText);
        const std::string& bit_name = util::At(util::At(forms.BitNames, k), r - 1);
        PutChanged(kit, top + r, name_column, std::string_view(bit_name).substr(0, kBitNameWidth));
        uikit::SetColour(kit, 15, -1);
        if (bits != nullptr) {
          PutPictureChanged(kit, top + r, name_column - 4, "# : ", {bits->At(r, k)});
        } else {
          PutChanged(kit, top + r, name_column - 4, "  : ");
        }
        uikit::SetColour(kit, uikit::pair::kText);
      }
    }
  }
}

void BitStatusPage(link::CycleContext& cycle, PageCounters& counters) {
  const decode::EcmProfile* ecm = decode::FindEcmProfile(cycle.settings.EcmType);
  // A subpage left over from another ECM type (the settings changed) starts again at 0.
  counters.BitSubpage = static_cast<float>(ShownSubpage(ecm, counters.BitSubpage));
  EnterPage(cycle, kBitStatusPage);
  // The frame and the last values at once, before the first cycle's exchange.
  DrawBitStatus(cycle.kit, cycle.forms, GoodPackBits(cycle.decode), ecm, counters.BitSubpage);
  for (;;) {
    link::AcquisitionCycle(cycle);
    if (PageEnds(cycle.page.PageCommand)) break;
    DrawBitStatus(cycle.kit, cycle.forms, GoodPackBits(cycle.decode), ecm, counters.BitSubpage);
    DrawNotInLog(cycle, "status bits");
    link::WaitForNextTurn(cycle);
  }
  if (cycle.page.PageCommand.IsPageDigit(kBitStatusPage)) {
    counters.BitSubpage += 1;
    if (counters.BitSubpage > static_cast<float>(LastBitSubpage(ecm))) counters.BitSubpage = 0;
  }
  HandBack(cycle);
}

}  // namespace gmecm::pages
