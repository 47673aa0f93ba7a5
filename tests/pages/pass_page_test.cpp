/*
 * Checks the timing of a drag-strip pass from the bare arithmetic up to the running page. Clock,
 * speed, rpm and throttle samples go into a PassCalculator, which keeps the pass itself in a
 * PassState owned by the caller and the finished times in its own Results. AppendPassLog turns
 * such results into a line of passes.csv. The page tests run all of this on the acquisition cycle:
 * keys are scripted before the page starts, and the fixture stores changed screens at the key
 * polls, so rows can be checked afterwards as they stood at a given time.
 */
#include "pages/pass_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "keys/key_decoder.hpp"
#include "os/clock.hpp"
#include "pages/pass_calculator.hpp"
#include "pages/pass_log.hpp"
#include "pages/screen_text.hpp"
#include "support/data_packs.hpp"
#include "support/emulator.hpp"
#include "support/program_fixture.hpp"
#include "support/temp_dir.hpp"
#include "uikit/console.hpp"
#include "uikit/text.hpp"
#include "util/one_based.hpp"

namespace gmecm::pages {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// ---------------------------------------------------------------------------------------
// The arithmetic, fed step by step as the page feeds it: the trigger, then the new speed
// (value 67 converted, or the offline car), then the sample.

struct Step {
  // A clock reading in seconds; steps are integrated over the difference between two of these.
  float now;
  float value67;  // the speed reading in the unit of SpeedUnit (ignored offline)
  float rpm = 0;
  float throttle = 0;
};

// In a PassResults list the leading 0 fills entry 0, which belongs to no result: the comparison
// starts at 1, and the log line starts with the second value of the list.
struct Expected {
  std::vector<float> speeds;  // mph after each step; empty: not checked
  float start_time;
  float elapsed;
  float distance;
  PassResults results;
};

// The sample speed stands apart from the state because a new calculator starts it at 0; a case
// that carries on in mid-pass has to set it after construction.
struct CalculatorCase {
  const char* name;
  config::Settings settings;
  PassState before;
  float sample_speed;  // the page-local latest sample the pass carries on from
  std::vector<Step> steps;
  Expected expected;
};

config::Settings SpeedTrigger(float mph, float speed_unit = 0) {
  config::Settings s;
  s.TriggerMethod = 0;
  s.PassTrigger = mph;
  s.SpeedUnit = speed_unit;
  return s;
}

config::Settings ThrottleTrigger(float percent) {
  config::Settings s;
  s.TriggerMethod = 1;
  s.PassTrigger = percent;
  return s;
}

// With EcmMode 1 the speed is worked out from the previous one, so the value67 entries of such a
// case are 0 and have no effect.
config::Settings Offline(float mph) {
  config::Settings s = SpeedTrigger(mph);
  s.EcmMode = 1;
  return s;
}

// From 45 to 75 mph in the first second, then 75 mph (110 ft/s): 88 ft after 1 s, 660 ft at
// 6.2 s and 1320 ft at 12.2 s; the rpm tells the steps apart.
std::vector<Step> QuarterMileRun() {
  // The first step is already above the 5 mph trigger and starts the pass. The next second
  // averages 60 mph, which is 88 ft, so 60 ft falls at 60/88 = 0.68 s and 60 mph halfway, at 0.5
  // s. The quarter mile at 12.2 s lies inside the step that ends at 13 s, hence rpm 3013. The 14 s
  // step shows that a later sample does not replace a result already taken.
  std::vector<Step> steps = {{1000, 45, 2000, 30}};
  for (int t = 1; t <= 14; ++t)
    steps.push_back({1000.0f + static_cast<float>(t), 75, 3000.0f + static_cast<float>(t), 90});
  return steps;
}

// The factor 0.7333333 is half of 5280/3600, so interval * (old + new mph) * 0.7333333 is the
// distance in feet at the mean speed. In the first case 0.5 * (40 + 50) * 0.7333333 = 33 ft, and
// the 10 ft missing to 60 are 10/33 of that half second. In the gap case the 5 mph sample is
// skipped whole: the last step spans 2 s and starts from 20 mph, adding 58.67 ft to the first 22.
const CalculatorCase kCalculatorCases[] = {
    {"40 to 50 mph in 0.5 s from 50 ft: 83 ft, 60 ft 0.152 s after the previous sample",
     SpeedTrigger(0),
     {40, 100, 2, 50, 0},
     40,
     {{102.5f, 50}},
     {{50}, 100, 2.5f, 83, {0, 2 + 10 * 0.5f / 33}}},
    {"the first step above the threshold starts the pass without integrating",
     SpeedTrigger(5),
     {},
     0,
     {{10, 3}, {10.25f, 6}},
     {{3, 6}, 10.25f, 0, 0, {}}},
    {"offline the car runs 3.2, 5.15, 6.73, 8.09 mph; above 5 mph the pass starts at step 2",
     Offline(5),
     {},
     0,
     {{10, 0}, {10.25f, 0}, {10.5f, 0}, {10.75f, 0}},
     {{3.2f, 5.1512f, 6.7274f, 8.0918f},
      10.25f,
      0.5f,
      (0.25f * (6.7274f + 5.1512f) + 0.25f * (8.0918f + 6.7274f)) * 0.7333333f,
      {}}},
    {"km/h input: 96.56 km/h is 60 mph",
     SpeedTrigger(5, 1),
     {},
     0,
     {{10, 96.56f}},
     {{60}, 10, 0, 0, {}}},
    {"a whole quarter mile: 60 ft, 0-60, 1/8 and 1/4 mile, rpm and throttle of the 1/4 step",
     SpeedTrigger(5),
     {},
     0,
     QuarterMileRun(),
     {{}, 1000, 14, 88 + 13 * 110, {0, 60.0f / 88, 0.5f, 6.2f, 75, 12.2f, 75, 3013, 90}}},
    {"a speed back at the threshold stops integrating; the next one bridges the gap",
     SpeedTrigger(5),
     {},
     0,
     {{10, 10}, {11, 20}, {12, 5}, {13, 20}},
     {{10, 20, 5, 20}, 10, 3, 1 * 30 * 0.7333333f + 2 * 40 * 0.7333333f, {0, 2.29545f}}},
    {"throttle trigger: no pass until the throttle reaches T, then none is held back",
     ThrottleTrigger(50),
     {},
     0,
     {{10, 20, 0, 20}, {11, 20, 0, 49}, {12, 20, 0, 50}, {13, 30, 0, 10}},
     {{20, 20, 20, 30}, 12, 1, 1 * 50 * 0.7333333f, {}}},
    {"throttle trigger out of range counts as 0: the car starts the pass at once",
     ThrottleTrigger(150),
     {},
     0,
     {{10, 1, 0, 0}},
     {{1}, 10, 0, 0, {}}},
    {"a pass kept from an earlier visit carries on from a sample speed of 0",
     SpeedTrigger(5),
     {30, 100, 2, 50, 0},
     0,
     {{103, 30}},
     {{30}, 100, 3, 50 + 1 * 30 * 0.7333333f, {0, 2 + 10 * 1.0f / 22}}},
};

TEST(PassCalculator, StepsFromTheTable) {
  for (const CalculatorCase& c : kCalculatorCases) {
    SCOPED_TRACE(c.name);
    PassState state = c.before;
    PassCalculator calc(state, c.settings);
    // Has to come after the constructor, which sets the sample speed to 0. The distance is
    // integrated from this value, not from state.Speed: the last table case has 30 in the state
    // and 0 here, and gains 22 ft, not 44.
    calc.SampleSpeed = c.sample_speed;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      // The order matters. Arming settles the threshold that Take compares the speed with, and the
      // offline car's next speed is computed from state.Speed as the previous step left it.
      calc.ArmTrigger(step.throttle);
      const float speed = NextPassSpeed(c.settings, step.value67, state.Speed);
      calc.Take({step.now, speed, step.rpm, step.throttle});
      if (i < c.expected.speeds.size()) {
        EXPECT_NEAR(state.Speed, c.expected.speeds[i], 1e-3) << "step " << i + 1;
      }
    }
    // The start time is a step's clock reading taken over unchanged, so it must match as a float;
    // the integrated values get a tolerance.
    EXPECT_FLOAT_EQ(state.StartTime, c.expected.start_time);
    EXPECT_NEAR(state.Elapsed, c.expected.elapsed, 1e-3);
    EXPECT_NEAR(state.Distance, c.expected.distance, 1e-3);
    for (int r = 1; r <= kPassResultCount; ++r)
      EXPECT_NEAR(util::At(calc.Results, r), util::At(c.expected.results, r), 1e-3)
          << "result " << r;
  }
}

// Results live in the calculator and go with it, while the pass lives in the state and outlasts
// it. That is why a second calculator on the same state begins with empty results but an unbroken
// distance and start time.
TEST(PassCalculator, EntryClearsResultsAndKeepsThePassSpaceClearsBoth) {
  PassState state;
  {
    PassCalculator first(state, SpeedTrigger(5));
    for (const Step& s : QuarterMileRun()) first.Take({s.now, s.value67, s.rpm, s.throttle});
    ASSERT_NE(first.Results[kQuarterMileTime], 0);
  }
  // A copy, since the next calculator works on the same state and could change it on construction.
  const PassState kept = state;
  PassCalculator again(state, SpeedTrigger(5));
  EXPECT_EQ(again.Results, PassResults{});
  EXPECT_EQ(again.SampleSpeed, 0);
  EXPECT_FLOAT_EQ(state.Distance, kept.Distance);
  EXPECT_FLOAT_EQ(state.StartTime, kept.StartTime);

  again.Reset();
  EXPECT_EQ(state.Speed, 0);
  EXPECT_EQ(state.StartTime, 0);
  EXPECT_EQ(state.Elapsed, 0);
  EXPECT_EQ(state.Distance, 0);
  // The next step above the threshold starts a new pass.
  again.Take({2000, 10, 0, 0});
  EXPECT_FLOAT_EQ(state.StartTime, 2000);
}

// A threshold of 100 mph holds the pass back and 0 lets a moving car start it. Once the throttle
// has reached the trigger the threshold stays 0, even after Reset and with the throttle back at 10
// %. Constructing a new calculator is what brings the waiting state back.
TEST(PassCalculator, TheThrottleTriggerIsArmedOnEntryNotByTheSpaceBar) {
  PassState state;
  PassCalculator calc(state, ThrottleTrigger(50));
  calc.ArmTrigger(10);
  EXPECT_EQ(calc.PassThreshold, 100);
  calc.ArmTrigger(60);
  EXPECT_EQ(calc.PassThreshold, 0);
  calc.Reset();
  calc.ArmTrigger(10);
  EXPECT_EQ(calc.PassThreshold, 0);

  PassCalculator again(state, ThrottleTrigger(50));
  again.ArmTrigger(10);
  EXPECT_EQ(again.PassThreshold, 100);
}

// ---------------------------------------------------------------------------------------
// The pass log.

std::string FileText(const std::filesystem::path& path) {
  // Built from raw bytes so that the carriage returns stay in the text and the line ends can be
  // compared.
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Chosen to show rounding in the columns: 1.874 becomes 1.87, 8.456 becomes 8.46, 104.996 carries
// over to 105.00 and 99.96 to 100.0.
PassResults SomeResults() {
  return {0, 1.874f, 5.2f, 8.456f, 85.25f, 13.1f, 104.996f, 5450, 99.96f};
}

TEST(PassLog, FirstSaveWritesTheHeaderThenEachSaveOneLine) {
  TempDir dir;
  os::ManualClock clock({2026, 7, 4, 9, 5, 3, 0});
  ASSERT_TRUE(AppendPassLog(dir.path(), SomeResults(), clock).ok);
  // 61.5 s after 09:05:03 is 09:06:04.5, which the second line gives as 09:06:05.
  clock.Advance(61'500'000);
  ASSERT_TRUE(AppendPassLog(dir.path(), SomeResults(), clock).ok);
  const std::string line1 =
      "07-04-2026 09:05:03,  1.87,  5.20,  8.46, 85.25, 13.10,105.00,5450,100.0\r\n";
  const std::string line2 =
      "07-04-2026 09:06:05,  1.87,  5.20,  8.46, 85.25, 13.10,105.00,5450,100.0\r\n";
  EXPECT_EQ(FileText(dir / "passes.csv"),
            "Save Date/Time,60ft s,60mph s,1/8mi s,1/8mi mph,1/4mi s,1/4mi mph,1/4mi rpm,"
            "1/4mi TPS%\r\n" +
                line1 + line2);
}

TEST(PassLog, HeaderOnlyWhenTheFileIsEmptyAndOverflowShowsInTheLine) {
  TempDir dir;
  os::ManualClock clock({2026, 12, 31, 23, 59, 58, 0});
  const std::string earlier = "earlier line\r\n";
  WriteBytes(dir / "passes.csv", {earlier.begin(), earlier.end()});
  PassResults r{};
  // The number is not cut: it is written out in full behind a percent sign, so this line is two
  // characters longer than a normal one.
  r[k60FtTime] = 1234.5f;  // misses one position of "###.##"
  ASSERT_TRUE(AppendPassLog(dir.path(), r, clock).ok);
  EXPECT_EQ(FileText(dir / "passes.csv"),
            earlier +
                "12-31-2026 23:59:58,%1234.50,  0.00,  0.00,  0.00,  0.00,  0.00,   0,  "
                "0.0\r\n");

  // A file that exists but holds nothing gets the header too: its size decides, not its presence.
  WriteBytes(dir / "passes.csv", {});
  ASSERT_TRUE(AppendPassLog(dir.path(), r, clock).ok);
  EXPECT_TRUE(FileText(dir / "passes.csv").starts_with(kPassLogHeader));
}

TEST(PassLog, ProblemsComeBackInWordsAndLeaveNoHalfLine) {
  TempDir dir;
  os::ManualClock clock;
  // A folder where the log should be.
  std::filesystem::create_directory(dir / "passes.csv");
  os::FileResult r = AppendPassLog(dir.path(), SomeResults(), clock);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("passes.csv"), std::string::npos) << r.message;
  std::filesystem::remove(dir / "passes.csv");

  // A full disk: the file keeps what it had.
  const std::string earlier = "earlier line\r\n";
  WriteBytes(dir / "passes.csv", {earlier.begin(), earlier.end()});
  {
    // Room for ten more bytes, less than the date alone takes with its time, so the write fails
    // partway. The log must then be back at its old length. The limit sits in its own block so
    // that it is gone before the file is looked at again.
    test::FileSizeLimit limit(earlier.size() + 10);
    r = AppendPassLog(dir.path(), SomeResults(), clock);
  }
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("too large"), std::string::npos) << r.message;
  EXPECT_EQ(FileText(dir / "passes.csv"), earlier);

  // A log this call created and could not write is not left behind empty.
  std::filesystem::remove(dir / "passes.csv");
  {
    // Ten bytes do not even hold the header, so this call creates the file and fails on its first
    // text.
    test::FileSizeLimit limit(10);
    r = AppendPassLog(dir.path(), SomeResults(), clock);
  }
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "passes.csv"));
}

TEST(PassLog, DeletingAMissingLogIsNoError) {
  TempDir dir;
  EXPECT_TRUE(DeletePassLog(dir.path()).ok);
  WriteBytes(dir / "passes.csv", {'x'});
  EXPECT_TRUE(DeletePassLog(dir.path()).ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "passes.csv"));
}

// ---------------------------------------------------------------------------------------
// The page on the real acquisition cycle: the headless screen, the settings and form file
// in a temporary directory; offline with keys scripted on the manual clock, with a car
// against the virtual ECM in real time. The fixture keeps a copy of each screen the page
// shows as it polls for keys.

constexpr float kSpeedMethod = 0, kThrottleMethod = 1;
// Values for EcmMode: 0 takes the speed from a connected ECM, 1 from the offline car.
constexpr float kCar = 0, kOffline = 1;

config::Settings PageSettings(float ecm_mode, float trigger_method = kSpeedMethod,
                              float pass_trigger = 5, float speed_unit = 0) {
  config::Settings s = test::FixtureSettings(2, "GM122101.csv");  // ECM 730
  s.EcmMode = ecm_mode;
  s.TriggerMethod = trigger_method;
  s.PassTrigger = pass_trigger;
  s.SpeedUnit = speed_unit;
  return s;
}

// Runs the page on the program fixture and records what it showed. The poll callback holds a
// pointer to this object, so it must stay where it was made. On the manual clock a page still
// running 60 s after the last scripted key is stopped with an exception; in real time keys come by
// condition and last_key_ms says nothing, so the guard is off.
struct PassFixture : test::ProgramFixture {
  explicit PassFixture(const config::Settings& settings,
                       test::FixtureClock time = test::FixtureClock::kManual,
                       os::LocalTime start = test::kFixtureStart)
      : ProgramFixture(start, time), start_micros(kit.clock.MonotonicMicros()) {
    Start(settings);
    on_poll = [this, time] {
      // A script that ran out would leave the page running for ever.
      if (time == test::FixtureClock::kManual && Ms() > last_key_ms + 60'000)
        throw std::runtime_error("the page did not end");
      Look();
    };
  }

  std::int64_t Ms() const { return (kit.clock.MonotonicMicros() - start_micros) / 1000; }
  // A screen is stored when its generation differs from that of the last one stored. Polls that
  // find nothing new add no copy, which keeps a run of many seconds small.
  void Look() {
    if (!seen.empty() && seen.back().screen.Generation() == screen.Generation()) return;
    seen.push_back({Ms(), screen, pass.StartTime});
  }

  // A key at `ms` milliseconds after the fixture was made (manual clock).
  void At(std::int64_t ms, const std::string& key) {
    // The script wants the wait since the previous key, so the absolute time is turned into a
    // difference. Keys must therefore be given in rising time order. The count goes on over
    // several Runs of one fixture: 20000 and then 20200 means a wait of 200 ms.
    script.Key(key, ms - last_key_ms);
    last_key_ms = ms;
  }
  // As the main loop runs page 5.
  void Run() {
    program.pages.CurrentPage = 5;
    PassPage(Cycle(), pass);
  }

  // Row `row` of the screen the fixture saw last at or before `ms`, without trailing blanks.
  std::string RowAt(std::int64_t ms, int row) const {
    // Screens are stored in time order, so the last match is the newest one; the text stays empty
    // if none was seen by then.
    std::string text;
    for (const Seen& s : seen)
      if (s.ms <= ms) text = s.screen.RowText(row);
    return uikit::RTrim(text);
  }
  std::string Row(int row) const { return uikit::RTrim(screen.RowText(row)); }
  // The texts row `row` went through once drawn, from the screens seen and the screen at
  // the end.
  std::vector<std::string> RowHistory(int row) const {
    // Blank rows and immediate repeats are dropped. Two steps in a row that show 3.20 give one
    // entry, but a text that comes back after another is listed again.
    std::vector<std::string> texts;
    auto add = [&](const std::string& t) {
      if (!t.empty() && (texts.empty() || texts.back() != t)) texts.push_back(t);
    };
    for (const Seen& s : seen) add(uikit::RTrim(s.screen.RowText(row)));
    add(Row(row));
    return texts;
  }
  std::string PassLog() const {
    const std::filesystem::path path = dir / "passes.csv";
    // Keeps a missing log apart from an empty one.
    if (!std::filesystem::exists(path)) return "(none)";
    return FileText(path);
  }
  int ErrorSounds() const {
    // One error sound is made of two tones, hence the halving.
    int tones = 0;
    for (const auto& e : speaker.events) tones += e.kind == test::SpeakerEvent::Kind::kTone;
    return tones / 2;
  }

  struct Seen {
    std::int64_t ms;
    video::TextScreen screen;
    float start_time;
  };

  std::int64_t start_micros;
  PassState pass;
  std::vector<Seen> seen;
  std::int64_t last_key_ms = 0;
};

// An ECM 730 data pack for the virtual ECM: V67 = B14 mph, V68 = B24 / 2.56 %.
std::string Ecm730Pack(int mph, int throttle_byte) {
  // Pack bytes are counted from 1, hence the - 1. A throttle byte of 128 reads as 50 %, 26 as
  // about 10.2 % and 154 as about 60.2 %.
  test::Bytes pack(63, 0);
  pack[14 - 1] = static_cast<std::uint8_t>(mph);
  pack[24 - 1] = static_cast<std::uint8_t>(throttle_byte);
  return test::Hex(pack);
}

const std::string kEsc = "\x1B";

// The clock reading of calculation step `n` after the one on entry at 10:00:00: steps come
// five clock ticks apart, the first tick past UpdateTime.
float StepReading(int n) {
  // 36000 is 10:00:00 in seconds of the day. The sum is made in double and rounded once to float,
  // where readings of this size lie about 0.004 s apart. Tests of elapsed time therefore subtract
  // two of these readings instead of computing the ticks between them.
  return static_cast<float>((36000.0 * os::kTicksPerSecond + 5 * n) / os::kTicksPerSecond);
}

TEST(PassPage, EntryDrawsTheHelpTriggerResultsAndSpeedInJOnA) {
  struct Case {
    const char* name;
    float method, trigger;
    const char* trigger_line;
  };
  const Case cases[] = {
      {"speed trigger", kSpeedMethod, 5, "      (trigger speed =  5 mph)"},
      {"throttle trigger", kThrottleMethod, 50, "      (trigger throttle = 50 %)"},
      {"throttle trigger out of range", kThrottleMethod, 150, "      (trigger throttle =  0 %)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file is read within the settings' limits: the trigger beyond them is set in memory.
    PassFixture f(PageSettings(kOffline, c.method, std::min(c.trigger, 89.0f)));
    // For the out-of-range case the file held 89 and memory now holds 150, which the page must
    // show as 0 %.
    f.program.settings.PassTrigger = c.trigger;
    f.At(100, kEsc);
    f.Run();
    EXPECT_EQ(f.Row(3), "    Hit spacebar with car at rest to reset pass calculator,");
    EXPECT_EQ(f.Row(4), "    press 'X' to reset 'passes.csv' log file,");
    EXPECT_EQ(f.Row(5), "");
    EXPECT_EQ(f.Row(6), c.trigger_line);
    const std::pair<int, const char*> results[] = {
        {9, "    0-60   ft time (s) :   0.00"},  {10, "    0-60  mph time (s) :   0.00"},
        {12, "    1/8    mi time (s) :   0.00"}, {13, "    1/8 mi speed (mph) :   0.00"},
        {15, "    1/4    mi time (s) :   0.00"}, {16, "    1/4 mi speed (mph) :   0.00"},
        {19, "    1/4 mi RPM         :      0"}, {20, "    1/4 mi TPS (%)     :    0.0"},
    };
    for (const auto& [row, text] : results) EXPECT_EQ(f.Row(row), text) << "row " << row;
    // The page takes a calculation step on entry, so the offline car already shows its first
    // speed, while no pass has started and the time is still 0.
    EXPECT_EQ(f.Row(22), "          Speed (mph) :   3.20");
    EXPECT_EQ(f.Row(23), " Time since reset (s) :   0.00");
    EXPECT_EQ(f.Row(24), "                TPS % :   0.00");
    for (int row : {3, 9, 22})
      EXPECT_EQ(f.screen.At(row, 5).attr, video::MakeAttribute(15, 3)) << row;
    EXPECT_TRUE(f.Row(1).find("Page 5/5") != std::string::npos) << test::ScreenDump(f.screen);
  }
}

TEST(PassPage, OfflineAfterASpaceTheCarRunsFromRestAndThePassStartsAtTheSecondStep) {
  PassFixture f(PageSettings(kOffline));
  f.At(0, " ");
  f.At(1236, kEsc);  // after the fourth step following the reset
  f.Run();
  // The entry step and the first step after the reset both show 3.20, which the history gives
  // once. The pass starts at the next one, since 5.15 is the first speed above 5 mph.
  EXPECT_EQ(f.RowHistory(22),
            (std::vector<std::string>{
                "          Speed (mph) :   3.20", "          Speed (mph) :   5.15",
                "          Speed (mph) :   6.73", "          Speed (mph) :   8.09"}));
  EXPECT_FLOAT_EQ(f.pass.StartTime, StepReading(2));
  EXPECT_FLOAT_EQ(f.pass.Elapsed, StepReading(4) - StepReading(2));
  // Row 23 is drawn before the step integrates: the third step's elapsed time.
  EXPECT_EQ(f.Row(23), " Time since reset (s) :   0.27");
}

TEST(PassPage, APassAcrossMidnightKeepsTiming) {
  // The reset a second before midnight; the pass runs on into the new day.
  PassFixture f(PageSettings(kOffline), test::FixtureClock::kManual, {2026, 12, 21, 23, 59, 59, 0});
  f.At(0, " ");
  f.At(3000, kEsc);
  f.Run();
  EXPECT_GT(f.pass.StartTime, 86399.0f);
  EXPECT_LT(f.pass.StartTime, 86400.0f);
  // Row 23 counts up through midnight, a calculation step at a time.
  std::vector<float> shown;
  // Character 24 lies just behind the label and its colon. Repeated texts are already gone from
  // the history, so the values can be required to rise strictly.
  for (const std::string& row : f.RowHistory(23)) shown.push_back(std::stof(row.substr(24)));
  ASSERT_GE(shown.size(), 8u);
  for (std::size_t i = 1; i < shown.size(); ++i) {
    EXPECT_GT(shown[i], shown[i - 1]) << i;
    // Leaves room for one step of about 0.27 s but not for two, and so not for the jump of a day
    // that the clock makes at midnight.
    EXPECT_LT(shown[i] - shown[i - 1], 0.35f) << i;
  }
  EXPECT_NEAR(f.pass.Elapsed, 2.7f, 0.3f);
}

TEST(PassPage, WithACarTheSpeedIsValue67InMphWhateverItsUnit) {
  NEED_EMULATOR();
  struct Case {
    const char* name;
    float speed_unit;
  };
  for (const Case& c : {Case{"mph", 0}, Case{"km/h: 96.56 is 60 mph", 1}}) {
    SCOPED_TRACE(c.name);
    test::Emulator ecm({"--ecm", "730", "--pack", Ecm730Pack(60, 128)});
    PassFixture f(PageSettings(kCar, kSpeedMethod, 5, c.speed_unit), test::FixtureClock::kReal);
    f.Connect(ecm.path());
    // Real time gives no fixed moment for the key, so Esc waits until three good packs have come
    // in and the page has had values to show.
    f.input.RealTimeKey(kEsc, [&] { return f.program.cycle.GoodPackCount >= 3; });
    f.Run();
    // The ECM sends 60 mph in both cases. With SpeedUnit 1 the value table holds 96.56 km/h, and
    // the page has to turn it back before it shows it or compares it with the trigger.
    EXPECT_NEAR(f.program.decode.ValueTable[67], c.speed_unit == 1 ? 96.56f : 60, 1e-2);
    EXPECT_EQ(f.Row(22), "          Speed (mph) :  60.00") << test::ScreenDump(f.screen);
    // Before the first good pack there is no speed to show: never a 0 no pack gave.
    for (const std::string& row : f.RowHistory(22))
      EXPECT_TRUE(row == "          Speed (mph) :" || row.ends_with("60.00")) << row;
    // The exchange's checksum shows further along the row.
    EXPECT_EQ(f.Row(24).substr(0, 30), "                TPS % :  50.00");
    EXPECT_NE(f.pass.StartTime, 0);
  }
}

TEST(PassPage, WithACarTheThrottleTriggerHoldsThePassUntilTheThrottleReachesIt) {
  NEED_EMULATOR();
  struct Case {
    const char* name;
    int throttle_byte;
    bool starts;
  };
  for (const Case& c :
       {Case{"closed throttle, 10 %", 26, false}, Case{"open throttle, 60 %", 154, true}}) {
    SCOPED_TRACE(c.name);
    test::Emulator ecm({"--ecm", "730", "--pack", Ecm730Pack(10, c.throttle_byte)});
    PassFixture f(PageSettings(kCar, kThrottleMethod, 50), test::FixtureClock::kReal);
    f.Connect(ecm.path());
    f.input.RealTimeKey(kEsc, [&] { return f.program.cycle.GoodPackCount >= 4; });
    f.Run();
    EXPECT_EQ(f.Row(22), "          Speed (mph) :  10.00");
    // The car does 10 mph in both cases and the speed is shown either way, so the throttle alone
    // decides whether the pass starts.
    EXPECT_EQ(f.pass.StartTime != 0, c.starts);
  }
}

// A saved line of the pass log at 10:00:ss today: "#" is a digit or a blank, "9" a digit.
constexpr std::string_view kSavedLineForm =
    "12-21-2026 10:00:99,##9.99,##9.99,##9.99,##9.99,##9.99,##9.99,###9,##9.9\r\n";

bool FitsForm(std::string_view line, std::string_view form) {
  // A number too big for its column makes the line longer and fails here, before any character is
  // compared.
  if (line.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (form[i] == '9' ? !digit : form[i] == '#' ? !digit && line[i] != ' ' : line[i] != form[i])
      return false;
  }
  return true;
}

// The seconds of each saved line's save time; each line is checked for its form.
std::vector<int> SavedSeconds(const std::string& log) {
  std::vector<int> seconds;
  EXPECT_TRUE(log.starts_with(kPassLogHeader)) << log;
  // Lines are cut at a fixed length, so one of the wrong length also shifts those after it and
  // fails their checks.
  for (std::size_t at = kPassLogHeader.size(); at < log.size(); at += kSavedLineForm.size()) {
    const std::string line = log.substr(at, kSavedLineForm.size());
    EXPECT_TRUE(FitsForm(line, kSavedLineForm)) << line;
    // The 17 characters before the seconds are "12-21-2026 10:00:".
    seconds.push_back(std::stoi(line.substr(17, 2)));
  }
  return seconds;
}

// The offline car has its 60 ft time well before 20 s, so an S at 20 s saves and one at 1 s does
// not. A pass can be saved again after its log is deleted with X or after a space has started a
// new one. The saved seconds are those of the key, as the clock starts at 10:00:00.
TEST(PassPage, SKeysAppendOncePerPassXDeletesTheLog) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, std::string>> keys;  // before Esc at 41 s
    std::vector<int> saved_at;                               // seconds; empty: no log
  };
  const Case cases[] = {
      {"S before a 60 ft time does nothing, and is not kept for later", {{1000, "S"}}, {}},
      {"S with a 60 ft time saves the pass", {{20000, "s"}}, {20}},
      {"S twice saves once", {{20000, "S"}, {21000, "S"}}, {20}},
      {"X with no log is silent", {{1000, "X"}}, {}},
      {"X deletes the log and S saves the same pass again",
       {{20000, "S"}, {21000, "x"}, {22000, "S"}},
       {22}},
      {"a space starts a new pass that may be saved",
       {{20000, "S"}, {21000, " "}, {40000, "S"}},
       {20, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PassFixture f(PageSettings(kOffline));
    for (const auto& [ms, key] : c.keys) f.At(ms, key);
    f.At(41000, kEsc);
    f.Run();
    if (c.saved_at.empty()) {
      EXPECT_EQ(f.PassLog(), "(none)");
    } else {
      EXPECT_EQ(SavedSeconds(f.PassLog()), c.saved_at);
    }
    // A key that has nothing to do, such as S too early or X without a log, must stay silent.
    EXPECT_EQ(f.ErrorSounds(), 0);
    EXPECT_EQ(f.kit.MessageText, "STOP");
  }
}

TEST(PassPage, TheSavePromptShowsWhileThereIsAnUnsavedSixtyFootTime) {
  PassFixture f(PageSettings(kOffline));
  f.At(20000, "S");
  f.At(21000, kEsc);
  f.Run();
  EXPECT_EQ(f.RowAt(1000, 5), "");
  // Looked at 100 ms before the S key; the save then clears the row.
  EXPECT_EQ(f.RowAt(19900, 5), std::string("    ") + std::string(kSavePrompt));
  EXPECT_NE(f.RowAt(19900, 9), "    0-60   ft time (s) :   0.00");
  EXPECT_EQ(f.Row(5), "");
}

TEST(PassPage, ARefusedSaveIsSaidInAFaultBoxAndThePromptStays) {
  PassFixture f(PageSettings(kOffline));
  std::filesystem::create_directory(f.dir / "passes.csv");
  f.At(20000, "S");
  f.At(20500, "\r");  // closes the fault box
  f.At(21500, kEsc);
  f.Run();
  EXPECT_EQ(f.ErrorSounds(), 1);
  // The failed save must not count the pass as saved, or the driver could not try again.
  EXPECT_EQ(f.Row(5), std::string("    ") + std::string(kSavePrompt));
  EXPECT_EQ(f.kit.MessageText, "STOP");
}

TEST(PassPage, LeavingAndComingBackClearsTheResultsButKeepsThePass) {
  PassFixture f(PageSettings(kOffline));
  f.At(20000, kEsc);
  f.Run();
  const PassState first = f.pass;
  ASSERT_NE(first.StartTime, 0);
  ASSERT_NE(f.Row(9), "    0-60   ft time (s) :   0.00");

  // Back for less than a step's interval: one step, which shows the cleared results.
  f.At(20200, kEsc);
  f.Run();
  EXPECT_EQ(f.Row(9), "    0-60   ft time (s) :   0.00");
  EXPECT_EQ(f.pass.StartTime, first.StartTime);
  // The entry step integrates on from the kept pass, so distance and speed grow although the
  // results on screen are back at zero.
  EXPECT_GT(f.pass.Distance, first.Distance);
  EXPECT_GT(f.pass.Speed, first.Speed);

  f.At(20600, " ");
  f.At(21500, kEsc);
  f.Run();
  EXPECT_GT(f.pass.StartTime, first.StartTime);
  // In the 0.9 s after the space the car makes three or four steps from rest, 6.73 or 8.09 mph, so
  // a speed carried over from the old pass would show.
  EXPECT_LT(f.pass.Speed, 10);
}

// Leaving keys end the page and are handed on in MessageText: Esc, F1 and F2 as STOP, a page digit
// as itself, this page's own 5 included. The 7 does not end the page, so its case needs an Esc
// after it. PageCommand must be left empty.
TEST(PassPage, PageKeysAreHandedToTheMainLoop) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    const char* handed;
  };
  const Case cases[] = {
      {"Esc", {kEsc}, "STOP"},
      {"F1", {keys::ExtendedKey(59)}, "STOP"},
      {"F2", {keys::ExtendedKey(60)}, "STOP"},
      {"another page", {"4"}, "4"},
      {"this page again", {"5"}, "5"},
      {"the trouble code page", {"6"}, "6"},
      {"7 is no page", {"7", kEsc}, "STOP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PassFixture f(PageSettings(kOffline));
    std::int64_t ms = 0;
    for (const std::string& key : c.keys) f.At(ms += 500, key);
    f.Run();
    EXPECT_EQ(f.kit.MessageText, c.handed);
    EXPECT_EQ(f.program.pages.PageCommand, "");
  }
}

// Text counts as shown already when both characters and colours match. Text that runs past column
// 80 is written even though its first six characters stand there already.
TEST(PutChanged, WritesOnlyTextThatDiffersFromTheScreen) {
  struct Case {
    const char* name;
    int column;
    const char* text;
    int foreground;
    bool writes;
  };
  const Case cases[] = {
      {"the same text in the same colours", 5, "Speed :  60.00", 15, false},
      {"one character differs", 5, "Speed :  60.01", 15, true},
      {"the same text in another colour", 5, "Speed :  60.00", 14, true},
      {"a part of it, shown already", 11, ":  60", 15, false},
      {"text that would wrap", 75, "abcdefghij", 15, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ProgramFixture b;
    uikit::SetColour(b.kit, 15, 3);
    b.screen.MoveCursor(7, 5);
    b.screen.PutText("Speed :  60.00", false);
    b.screen.MoveCursor(7, 75);
    // Six characters fill columns 75 to 80, the end of the row.
    b.screen.PutText("abcdef", false);
    b.screen.MoveCursor(1, 1);
    // Read after the set-up, so that a change in the count can come from the call under test.
    const std::uint64_t before = b.screen.Generation();
    uikit::SetColour(b.kit, c.foreground, 3);
    EXPECT_EQ(PutChanged(b.kit, 7, c.column, c.text), c.writes);
    EXPECT_EQ(b.screen.Generation() != before, c.writes);
    const std::string row = b.screen.RowText(7);
    // Compares the cells up to column 80: at column 75 that is 81 - 75 = 6 of the ten characters.
    EXPECT_EQ(row.substr(static_cast<std::size_t>(c.column - 1),
                         std::min<std::size_t>(std::strlen(c.text),
                                               static_cast<std::size_t>(81 - c.column))),
              std::string(c.text).substr(0, static_cast<std::size_t>(81 - c.column)));
    // Without a write the cell keeps foreground 15 from the set-up.
    EXPECT_EQ(b.screen.At(7, c.column).attr, video::MakeAttribute(c.writes ? c.foreground : 15, 3));
  }
}

}  // namespace
}  // namespace gmecm::pages
