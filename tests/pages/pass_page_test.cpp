#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "pages/pass_calculator.hpp"
#include "pages/pass_log.hpp"
#include "platform/clock.hpp"
#include "support/temp_dir.hpp"

namespace gmecm::pages {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// ---------------------------------------------------------------------------------------
// The arithmetic, fed step by step as the page feeds it: the trigger, then the new speed
// (value 67 converted, or the offline car), then the sample.

struct Step {
  float now;
  float value67;  // the speed reading in the unit of SpeedUnit (ignored offline)
  float rpm = 0;
  float throttle = 0;
};

struct Expected {
  std::vector<float> speeds;  // mph after each step; empty: not checked
  float start_time;
  float elapsed;
  float distance;
  PassResults results;
};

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

config::Settings Offline(float mph) {
  config::Settings s = SpeedTrigger(mph);
  s.EcmMode = 1;
  return s;
}

// From 45 to 75 mph in the first second, then 75 mph (110 ft/s): 88 ft after 1 s, 660 ft at
// 6.2 s and 1320 ft at 12.2 s; the rpm tells the steps apart.
std::vector<Step> QuarterMileRun() {
  std::vector<Step> steps = {{1000, 45, 2000, 30}};
  for (int t = 1; t <= 14; ++t)
    steps.push_back({1000.0f + static_cast<float>(t), 75, 3000.0f + static_cast<float>(t), 90});
  return steps;
}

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
    calc.SampleSpeed = c.sample_speed;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      calc.ArmTrigger(step.throttle);
      const float speed = NextPassSpeed(c.settings, step.value67, state.Speed);
      calc.Take({step.now, speed, step.rpm, step.throttle});
      if (i < c.expected.speeds.size()) {
        EXPECT_NEAR(state.Speed, c.expected.speeds[i], 1e-3) << "step " << i + 1;
      }
    }
    EXPECT_FLOAT_EQ(state.StartTime, c.expected.start_time);
    EXPECT_NEAR(state.Elapsed, c.expected.elapsed, 1e-3);
    EXPECT_NEAR(state.Distance, c.expected.distance, 1e-3);
    for (int r = 1; r <= kPassResultCount; ++r)
      EXPECT_NEAR(calc.Results[r], c.expected.results[r], 1e-3) << "result " << r;
  }
}

TEST(PassCalculator, EntryClearsResultsAndKeepsThePassSpaceClearsBoth) {
  PassState state;
  {
    PassCalculator first(state, SpeedTrigger(5));
    for (const Step& s : QuarterMileRun()) first.Take({s.now, s.value67, s.rpm, s.throttle});
    ASSERT_NE(first.Results[kQuarterMileTime], 0);
  }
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

// ---------------------------------------------------------------------------------------
// The pass log.

std::string FileText(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

PassResults SomeResults() {
  return {0, 1.874f, 5.2f, 8.456f, 85.25f, 13.1f, 104.996f, 5450, 99.96f};
}

TEST(PassLog, FirstSaveWritesTheHeaderThenEachSaveOneLine) {
  TempDir dir;
  platform::ManualClock clock({2026, 7, 4, 9, 5, 3, 0});
  ASSERT_TRUE(AppendPassLog(dir.path(), SomeResults(), clock).ok);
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
  platform::ManualClock clock({2026, 12, 31, 23, 59, 58, 0});
  const std::string earlier = "earlier line\r\n";
  WriteBytes(dir / "passes.csv", {earlier.begin(), earlier.end()});
  PassResults r{};
  r[k60FtTime] = 1234.5f;  // misses one position of "###.##"
  ASSERT_TRUE(AppendPassLog(dir.path(), r, clock).ok);
  EXPECT_EQ(FileText(dir / "passes.csv"),
            earlier +
                "12-31-2026 23:59:58,%1234.50,  0.00,  0.00,  0.00,  0.00,  0.00,   0,  "
                "0.0\r\n");

  WriteBytes(dir / "passes.csv", {});
  ASSERT_TRUE(AppendPassLog(dir.path(), r, clock).ok);
  EXPECT_TRUE(FileText(dir / "passes.csv").starts_with(kPassLogHeader));
}

TEST(PassLog, ProblemsComeBackInWordsAndLeaveNoHalfLine) {
  TempDir dir;
  platform::ManualClock clock;
  // A folder where the log should be.
  std::filesystem::create_directory(dir / "passes.csv");
  platform::FileResult r = AppendPassLog(dir.path(), SomeResults(), clock);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("passes.csv"), std::string::npos) << r.message;
  std::filesystem::remove(dir / "passes.csv");

  // A full disk: the file keeps what it had.
  const std::string earlier = "earlier line\r\n";
  WriteBytes(dir / "passes.csv", {earlier.begin(), earlier.end()});
  {
    test::FileSizeLimit limit(earlier.size() + 10);
    r = AppendPassLog(dir.path(), SomeResults(), clock);
  }
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("too large"), std::string::npos) << r.message;
  EXPECT_EQ(FileText(dir / "passes.csv"), earlier);

  // A log this call created and could not write is not left behind empty.
  std::filesystem::remove(dir / "passes.csv");
  {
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

}  // namespace
}  // namespace gmecm::pages
