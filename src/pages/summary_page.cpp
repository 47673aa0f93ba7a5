#include "pages/summary_page.hpp"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>

#include "decode/state.hpp"
#include "os/clock.hpp"
#include "pages/screen_text.hpp"
#include "uikit/console.hpp"
#include "util/one_based.hpp"

namespace gmecm::pages {
namespace {

constexpr int kLeftValueEnd = 9;
constexpr int kRightValueEnd = 50;

float Value(const decode::ValueSlots& values, int slot) {
  return util::At(values, slot);
}

// A picture's text with its number fields blank: for a row whose numbers no pack gave.
std::string WithoutNumbers(std::string_view picture) {
  std::string text(picture);
  std::replace(text.begin(), text.end(), '#', ' ');
  return text;
}

// A row's picture with `numbers`, or with blanks where they would stand when there are none.
void PutRow(uikit::Kit& kit, int row, int column, std::string_view picture,
            std::initializer_list<float> numbers, bool shown) {
  if (shown) {
    PutPictureChanged(kit, row, column, picture, numbers);
  } else {
    PutChanged(kit, row, column, WithoutNumbers(picture));
  }
}

// One value row: the value through its picture in bright white (blanks without a good
// pack), then " = " and its label.
void DrawValueRow(uikit::Kit& kit, const logging::FormTables& forms,
                  const decode::ValueSlots* values, const SummarySlot& slot, SummaryDrawn& drawn) {
  const std::string& picture =
      util::At(forms.ValuePictures, slot.value - decode::kFirstComputedValue + 1);
  const int end = slot.right ? kRightValueEnd : kLeftValueEnd;
  const int start = std::max(1, end + 1 - static_cast<int>(picture.size()));
  uikit::SetColour(kit, 15, -1);
  std::string shown(picture.size(), ' ');
  if (values != nullptr) {
    shown = PutPictureChanged(kit, slot.row, start, picture, {Value(*values, slot.value)});
  } else {
    PutChanged(kit, slot.row, start, shown);
  }
  uikit::SetColour(kit, uikit::pair::kText);
  const int label_column = start + static_cast<int>(shown.size());
  std::string label = " = " + util::At(forms.ValueLabels, slot.value);
  int& end_column = util::At(drawn.EndColumn, slot.value);
  const int label_end = label_column + static_cast<int>(label.size());
  if (label_end < end_column) label.append(static_cast<std::size_t>(end_column - label_end), ' ');
  end_column = label_end;
  PutChanged(kit, slot.row, label_column, WithinRow(label_column, label));
}

}  // namespace

void UpdateTrackers(SummaryTrackers& trackers, const decode::ValueSlots& values) {
  const float rpm = Value(values, 64);
  const float throttle = Value(values, 68);
  const float speed = Value(values, 67);
  if (!trackers.Set) {
    trackers = {.Set = true,
                .RpmMinimum = rpm,
                .RpmMaximum = rpm,
                .ThrottleMaximum = throttle,
                .SpeedMaximum = speed};
    return;
  }
  trackers.RpmMaximum = std::max(trackers.RpmMaximum, rpm);
  trackers.RpmMinimum = std::min(trackers.RpmMinimum, rpm);
  trackers.ThrottleMaximum = std::max(trackers.ThrottleMaximum, throttle);
  trackers.SpeedMaximum = std::max(trackers.SpeedMaximum, speed);
}

bool StepRateWindow(PageCounters& counters, float& good_pack_count, float now) {
  if (counters.RateWindowStart == 0 || good_pack_count == 0) counters.RateWindowStart = now;
  if (now - counters.RateWindowStart >= kRateWindowSeconds) {
    counters.DataRate = good_pack_count / kRateWindowSeconds;
    counters.RateWindowStart += kRateWindowSeconds;
    good_pack_count = 0;
  }
  return good_pack_count == 0 && now != counters.RateWindowStart;
}

SummaryFigures FiguresOf(const link::CycleContext& cycle) {
  return {.SpeedUnit = cycle.settings.SpeedUnit,
          .LastLinkError = cycle.state.LastLinkError,
          .ErrorCount = cycle.state.ErrorCount,
          .ExchangeCount = cycle.state.ExchangeCount,
          .BufferedCount = cycle.log.BufferedCount,
          .DiskBufferSize = cycle.settings.DiskBufferSize};
}

void DrawSummary(uikit::Kit& kit, const logging::FormTables& forms,
                 const decode::ValueSlots* values, const SummaryTrackers& trackers,
                 const SummaryFigures& figures, SummaryDrawn& drawn) {
  for (const SummarySlot& slot : kSummarySlots) DrawValueRow(kit, forms, values, slot, drawn);

  const bool set = trackers.Set;
  PutRow(kit, 18, 5, "RPM   Minimum/Maximum    :   ###### / ######     Hit space bar to",
         {trackers.RpmMinimum, trackers.RpmMaximum}, set);
  PutRow(kit, 19, 5, "Maximum throttle pos. %  :            ######     reset min/max values",
         {trackers.ThrottleMaximum}, set);
  // The row names the unit the maximum is in.
  PutRow(kit, 20, 5,
         figures.SpeedUnit == 0 ? "Maximum Speed in MPH     :            ######"
                                : "Maximum Speed in KPH     :            ######",
         {trackers.SpeedMaximum}, set);

  if (values == nullptr) {
    PutChanged(kit, 22, 6, "Closed-loop status:             ");
  } else {
    PutChanged(kit, 22, 6,
               Value(*values, 86) == 1 ? "Closed-loop status: Closed Loop "
                                       : "Closed-loop status: Open Loop   ");
  }
  PutRow(kit, 22, 45, "Calculated horsepower: ####",
         {values != nullptr ? Value(*values, 85) : 0.0f}, values != nullptr);

  if (figures.ExchangeCount > 0)
    PutPictureChanged(kit, 24, 1, "Err=# Qty=##### %=###.#",
                      {figures.LastLinkError, figures.ErrorCount,
                       100 * figures.ErrorCount / figures.ExchangeCount});

  if (figures.BufferedCount > 0 && figures.DiskBufferSize > 0)
    PutPictureChanged(kit, 25, 65, "Disk queue: ###_%",
                      {100 * figures.BufferedCount / figures.DiskBufferSize});
  else
    PutChanged(kit, 25, 65, std::string(16, ' '));
}

void DrawDataRate(uikit::Kit& kit, float rate) {
  PutPictureChanged(kit, 24, 30, "       Data @ ###.##Hz", {rate});
}

namespace {

// While it lives, the exchange's key poll runs `after` behind the cycle's own. That poll
// reads the keys typed while an exchange waits for the ECM's bytes (some 90 ms a pack at
// 8192 baud), so a page can answer a key at once instead of after the exchange. The poll
// is put back however the page is left.
class ExchangeKeyHook {
 public:
  ExchangeKeyHook(link::LinkContext& exchange, std::function<void()> after)
      : exchange_(exchange), saved_(exchange.PollKeys), after_(std::move(after)) {
    exchange_.PollKeys = [this] {
      if (saved_) saved_();
      after_();
    };
  }
  ~ExchangeKeyHook() { exchange_.PollKeys = std::move(saved_); }
  ExchangeKeyHook(const ExchangeKeyHook&) = delete;
  ExchangeKeyHook& operator=(const ExchangeKeyHook&) = delete;

 private:
  link::LinkContext& exchange_;
  std::function<void()> saved_;
  std::function<void()> after_;
};

}  // namespace

void SummaryPage(link::CycleContext& cycle, PageCounters& counters) {
  uikit::Kit& kit = cycle.kit;
  link::CycleState& state = cycle.state;
  link::PageShared& page = cycle.page;
  EnterPage(cycle, kSummaryPage);
  state.GoodPackCount = 0;
  SummaryTrackers trackers;
  SummaryDrawn drawn;
  // The values while the table holds a good pack (the last one, if it came before the
  // page): never a table no pack filled.
  auto pack_values = [&]() -> const decode::ValueSlots* {
    return decode::HoldsGoodPack(cycle.decode) ? &cycle.decode.ValueTable : nullptr;
  };
  auto draw = [&] {
    if (const decode::ValueSlots* values = pack_values()) UpdateTrackers(trackers, *values);
    DrawSummary(kit, cycle.forms, pack_values(), trackers, FiguresOf(cycle), drawn);
  };
  // The space bar pressed during an exchange resets the trackers there and then, unless the
  // memory dump or the plotter owns the screen.
  const ExchangeKeyHook hook(cycle.exchange, [&] {
    if (page.PageCommand != " " || state.DumpRunning || page.PlotterActive == 1) return;
    page.PageCommand.Clear();
    trackers = {};
    draw();
  });
  // The frame and the last values at once, before the first cycle's exchange; the
  // trackers, reset on entry, take their first reading from the first turn.
  DrawSummary(kit, cycle.forms, pack_values(), trackers, FiguresOf(cycle), drawn);
  for (;;) {
    link::AcquisitionCycle(cycle);
    if (PageEnds(page.PageCommand)) break;
    const float now = os::SecondsSinceMidnight(kit.clock);
    const bool rate_due = StepRateWindow(counters, state.GoodPackCount, now);
    draw();
    if (rate_due) DrawDataRate(kit, counters.DataRate);
    if (page.PageCommand == " ") {
      // Reset, and show it at once: the next turn takes the current readings anew.
      page.PageCommand.Clear();
      trackers = {};
      continue;
    }
    link::WaitForNextTurn(cycle);
  }
  HandBack(cycle);
}

}  // namespace gmecm::pages
