#include "pages/pass_page.hpp"

#include <cmath>
#include <string>

#include "decode/state.hpp"
#include "os/clock.hpp"
#include "pages/live_page.hpp"
#include "pages/pass_log.hpp"
#include "pages/screen_text.hpp"
#include "uikit/console.hpp"
#include "uikit/func2.hpp"
#include "uikit/picture.hpp"
#include "uikit/text.hpp"

namespace gmecm::pages {
namespace {

constexpr int kTextColumn = 5;
constexpr int kSpeedColumn = 1;

struct ResultLine {
  int row;
  std::string_view picture;
  PassResult result;
};
constexpr ResultLine kResultLines[] = {
    {9, "0-60   ft time (s) : ###.##", k60FtTime},
    {10, "0-60  mph time (s) : ###.##", k60MphTime},
    {12, "1/8    mi time (s) : ###.##", kEighthMileTime},
    {13, "1/8 mi speed (mph) : ###.##", kEighthMileSpeed},
    {15, "1/4    mi time (s) : ###.##", kQuarterMileTime},
    {16, "1/4 mi speed (mph) : ###.##", kQuarterMileSpeed},
    {19, "1/4 mi RPM         :   ####", kQuarterMileRpm},
    {20, "1/4 mi TPS (%)     :  ###.#", kQuarterMileTps},
};

// Value table slots the page reads.
constexpr int kRpmSlot = 64;
constexpr int kSpeedSlot = 67;
constexpr int kThrottleSlot = 68;

// What the page forgets when it is left.
struct PageLocal {
  PassCalculator calc;
  bool saved = false;  // the current results are in the pass log
};

// The calculation step is due once the clock is past the last step by more than
// UpdateTime; a clock that went back (midnight) makes it due at once.
bool StepDue(float step_time, float update_time, float now) {
  return now > step_time + update_time || now < step_time;
}

// Milliseconds until StepDue turns true, from the clock ticks the reading moves in.
int MillisecondsToNextStep(const os::Clock& clock, float step_time, float update_time) {
  const double exact = os::ExactSecondsSinceMidnight(clock);
  const double tick = std::floor(exact * os::kTicksPerSecond);
  const double last = tick + std::ceil(os::kTicksPerSecond) + 1;
  for (double next = tick; next <= last; ++next) {
    const float reading = static_cast<float>(next / os::kTicksPerSecond);
    if (!StepDue(step_time, update_time, reading)) continue;
    if (next == tick) return 0;
    // One millisecond into the tick, not at its edge.
    return static_cast<int>(std::ceil((next / os::kTicksPerSecond - exact) * 1000.0)) + 1;
  }
  return link::kMaxTurnWaitMs;
}

void DrawTexts(uikit::Kit& kit, const PageLocal& page, const config::Settings& settings) {
  PutChanged(kit, 3, kTextColumn, "Hit spacebar with car at rest to reset pass calculator,");
  PutChanged(kit, 4, kTextColumn, "press 'X' to reset 'passes.csv' log file,");
  const bool can_save = page.calc.Results[k60FtTime] != 0 && !page.saved;
  PutChanged(kit, 5, kTextColumn,
             can_save ? std::string(kSavePrompt) : uikit::Spaces(kSavePromptWidth));
  PutChanged(kit, 6, kTextColumn,
             page.calc.ThrottleMethod
                 ? uikit::Picture("  (trigger throttle = ## %)", {page.calc.TriggerThrottle})
                 : uikit::Picture("  (trigger speed = ## mph)", {settings.PassTrigger}));
}

void DrawResults(uikit::Kit& kit, const PassResults& results) {
  for (const ResultLine& line : kResultLines)
    PutChanged(kit, line.row, kTextColumn, uikit::Picture(line.picture, {results[line.result]}),
               true);
}

// The speed and throttle of the last step, or blanks (`from_pack` false) before a good
// pack gave any.
void DrawSpeeds(uikit::Kit& kit, const PassState& pass, float throttle, bool from_pack = true) {
  PutChanged(kit, 22, kSpeedColumn,
             from_pack ? uikit::Picture("          Speed (mph) : ###.##", {pass.Speed})
                       : std::string("          Speed (mph) :       "));
  PutChanged(kit, 23, kSpeedColumn,
             uikit::Picture(" Time since reset (s) : ###.##", {pass.Elapsed}));
  PutChanged(kit, 24, kSpeedColumn,
             from_pack ? uikit::Picture("                TPS % : ###.##", {throttle})
                       : std::string("                TPS % :       "));
}

// One calculation step at clock reading `now`.
void CalculationStep(link::CycleContext& ctx, PageLocal& page, float now) {
  uikit::Kit& kit = ctx.kit;
  const decode::ValueSlots& values = ctx.decode.ValueTable;
  PassCalculator& calc = page.calc;
  PassState& pass = calc.state;
  uikit::SetColour(kit, uikit::pair::kText);

  DrawTexts(kit, page, ctx.settings);
  const float throttle = values[kThrottleSlot];
  calc.ArmTrigger(throttle);
  DrawResults(kit, calc.Results);
  pass.Speed = NextPassSpeed(ctx.settings, values[kSpeedSlot], pass.Speed);
  DrawSpeeds(kit, pass, throttle);
  calc.Take({now, pass.Speed, values[kRpmSlot], throttle});
}

// Space, X and S; each is taken from PageCommand when seen.
void HandleKey(link::CycleContext& ctx, PageLocal& page) {
  link::PageCommand& command = ctx.page.PageCommand;
  const std::string key = uikit::UpperCase(command.Text());
  if (key == " ") {
    command.Clear();
    page.calc.Reset();
    page.saved = false;
  } else if (key == "X") {
    command.Clear();
    uikit::RunFileOperation(ctx.kit, [&] { return DeletePassLog(ctx.kit.work_dir); });
    page.saved = false;
  } else if (key == "S") {
    command.Clear();
    if (page.calc.Results[k60FtTime] == 0 || page.saved) return;
    const os::FileResult r = uikit::RunFileOperation(
        ctx.kit, [&] { return AppendPassLog(ctx.kit.work_dir, page.calc.Results, ctx.kit.clock); });
    // A refused save can be tried again once the disk has room.
    page.saved = r.ok;
  }
}

}  // namespace

void PassPage(link::CycleContext& ctx, PassState& pass) {
  uikit::Kit& kit = ctx.kit;
  kit.screen.SetViewportWholeScreen();
  kit.screen.ClearScreen();
  link::ShowStatusLine(ctx);
  ctx.page.CurrentPage = 5;
  uikit::SetColour(kit, uikit::pair::kText);
  PageLocal page{PassCalculator(pass, ctx.settings)};
  // The frame and the last results at once, before the first cycle's exchange; the
  // speeds come with the first step.
  DrawTexts(kit, page, ctx.settings);
  DrawResults(kit, page.calc.Results);

  for (;;) {
    link::AcquisitionCycle(ctx);
    if (PageEnds(ctx.page.PageCommand)) {
      HandBack(ctx);
      return;
    }
    const float now = os::SecondsSinceMidnight(kit.clock);
    if (StepDue(pass.StepTime, ctx.settings.UpdateTime, now)) {
      pass.StepTime = now;
      // With a car the speed is value 67, which no pack has given before the first good
      // one: no step then, and no speed shown. (Offline the pass runs on its own speeds.)
      if (ctx.settings.EcmMode == 1 || decode::HoldsGoodPack(ctx.decode)) {
        CalculationStep(ctx, page, now);
      } else {
        uikit::SetColour(kit, uikit::pair::kText);
        DrawTexts(kit, page, ctx.settings);
        DrawResults(kit, page.calc.Results);
        DrawSpeeds(kit, pass, 0, false);
      }
    }
    HandleKey(ctx, page);
    link::WaitForNextTurn(
        ctx, MillisecondsToNextStep(kit.clock, pass.StepTime, ctx.settings.UpdateTime));
  }
}

}  // namespace gmecm::pages
