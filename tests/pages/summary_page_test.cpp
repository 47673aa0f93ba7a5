#include "pages/summary_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "decode/data_pack.hpp"
#include "support/data_packs.hpp"
#include "support/emulator.hpp"
#include "support/program_fixture.hpp"
#include "support/temp_dir.hpp"
#include "uikit/number_text.hpp"
#include "uikit/picture.hpp"

namespace gmecm::pages {
namespace {

// A warm engine idling, then rolling at 55 mph: the raw bytes by ECM type.
std::vector<std::pair<int, int>> IdlePack(float ecm_type) {
  if (ecm_type == 3)
    return {{22, 0xAA}, {23, 0x33}, {24, 0x1F}, {25, 0x8D}, {28, 0x60}, {29, 0x64},
            {30, 0x64}, {31, 0x80}, {32, 0x80}, {36, 0x80}, {37, 0x80}, {41, 0x40},
            {44, 0x14}, {46, 0x1E}, {48, 0x78}, {52, 55},   {53, 0x20}};
  std::vector<std::pair<int, int>> pack = {
      {8, 0xAA},  {10, 0x1F}, {11, 0x20}, {14, 55},   {17, 0x64}, {20, 0x80}, {22, 0x80},
      {23, 0x1E}, {25, 0x40}, {34, 0x8D}, {46, 0xC8}, {47, 0x01}, {48, 0xDF}, {53, 0x78}};
  if (ecm_type == 1) {
    pack.insert(pack.end(), {{29, 0x5A}, {36, 0x04}});
  } else {
    pack.insert(pack.end(), {{24, 0x20}, {26, 0x33}, {30, 0x60}, {40, 0x40}});
  }
  return pack;
}

// The status byte column whose bit 7 is the closed-loop flag.
int ClosedLoopColumn(float ecm_type) {
  return ecm_type == 1 ? 10 : ecm_type == 2 ? 20 : 17;
}

// Puts the pack on the value table and converts it as a good pack would be.
void LoadPack(test::ProgramFixture& b, float ecm_type, bool closed_loop) {
  decode::DecodeState& d = b.program.decode;
  for (const auto& [slot, byte] : IdlePack(ecm_type))
    d.ValueTable[static_cast<unsigned>(slot)] = static_cast<float>(byte);
  // Two steps: the column leads to an entry of StatusBytes, and that entry is the number of the
  // raw byte.
  const int flags = b.program.forms.StatusBytes[static_cast<unsigned>(ClosedLoopColumn(ecm_type))];
  // Replaces the whole byte after the pack is in place, so bit 7 alone is set or none is. It has
  // to happen before the conversion that reads it.
  d.ValueTable[static_cast<unsigned>(flags)] = closed_loop ? 0x80 : 0;
  // The status table is used from entry 1, so entry 0 is left out of the span.
  decode::DecodeDataPack(d, std::span<const int>(b.program.forms.StatusBytes).subspan(1),
                         b.program.settings, b.program.pages.PaceClock, {});
}

float V(const test::ProgramFixture& b, int slot) {
  return b.program.decode.ValueTable[static_cast<unsigned>(slot)];
}

std::string At(const video::TextScreen& s, int row, int column, std::size_t length) {
  return s.RowText(row).substr(static_cast<unsigned>(column - 1), length);
}

// Rows 18, 19 and 20 as the trackers should show them.
std::string RpmRow(float minimum, float maximum) {
  return uikit::Picture("RPM   Minimum/Maximum    :   ###### / ######     Hit space bar to",
                        {minimum, maximum});
}
std::string ThrottleRow(float maximum) {
  return uikit::Picture("Maximum throttle pos. %  :            ######     reset min/max values",
                        {maximum});
}
std::string SpeedRow(float maximum, float speed_unit) {
  return uikit::Picture(speed_unit == 0 ? "Maximum Speed in MPH     :            ######"
                                        : "Maximum Speed in KPH     :            ######",
                        {maximum});
}
void ExpectTrackerRows(const video::TextScreen& s, float rpm_min, float rpm_max, float throttle,
                       float speed, float speed_unit) {
  EXPECT_EQ(test::TrimEnd(s.RowText(18)), "    " + RpmRow(rpm_min, rpm_max));
  EXPECT_EQ(test::TrimEnd(s.RowText(19)), "    " + ThrottleRow(throttle));
  EXPECT_EQ(test::TrimEnd(s.RowText(20)), "    " + SpeedRow(speed, speed_unit));
}

struct LayoutCase {
  float ecm_type;
  float speed_unit;
  bool closed_loop;
};

TEST(SummaryPage, ShippedFormsPutEveryValueEndingInColumnNineOrFifty) {
  const LayoutCase cases[] = {{1, 0, true}, {2, 1, false}, {3, 0, true}};
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE("EcmType " + std::to_string(static_cast<int>(c.ecm_type)));
    config::Settings settings = test::PageSettings(c.ecm_type);
    settings.SpeedUnit = c.speed_unit;
    test::ProgramFixture b;
    b.Start(settings, test::FormFile::kShipped);
    LoadPack(b, c.ecm_type, c.closed_loop);
    b.Key("\x1b", 500);
    b.RunPages(4);

    ASSERT_EQ(b.input.seen.size(), 1u);
    const video::TextScreen& s = b.input.seen[0];
    const logging::FormTables& f = b.program.forms;
    for (const SummarySlot& slot : kSummarySlots) {
      SCOPED_TRACE("value " + std::to_string(slot.value));
      const std::string& picture = f.ValuePictures[static_cast<unsigned>(slot.value - 63)];
      const std::string value = uikit::Picture(picture, {V(b, slot.value)});
      ASSERT_EQ(value.size(), picture.size()) << value << " does not fit " << picture;
      const int end = slot.right ? 50 : 9;
      EXPECT_EQ(At(s, slot.row, end + 1 - static_cast<int>(value.size()), value.size()), value)
          << test::ScreenDump(s);
      const std::string label = " = " + f.ValueLabels[static_cast<unsigned>(slot.value)];
      EXPECT_EQ(At(s, slot.row, end + 1, label.size()), label);
    }
    for (int row : {7, 12}) EXPECT_EQ(test::TrimEnd(s.RowText(row)), "") << "row " << row;

    ExpectTrackerRows(s, V(b, 64), V(b, 64), std::max(0.0f, V(b, 68)), V(b, 67), c.speed_unit);
    EXPECT_EQ(At(s, 22, 6, 32), c.closed_loop ? "Closed-loop status: Closed Loop "
                                              : "Closed-loop status: Open Loop   ");
    EXPECT_EQ(At(s, 22, 45, 27), uikit::Picture("Calculated horsepower: ####", {V(b, 85)}));
    EXPECT_EQ(test::TrimEnd(s.RowText(24)), "") << "no exchange yet: no error line, no rate";
    EXPECT_EQ(At(s, 25, 65, 16), std::string(16, ' '));
    const uikit::ColourRoles& t = b.kit.ColourTable;
    EXPECT_EQ(s.At(3, 9).attr, video::MakeAttribute(15, t[uikit::role::A])) << "value";
    EXPECT_EQ(s.At(3, 10).attr, video::MakeAttribute(t[uikit::role::J], t[uikit::role::A]))
        << "label";
  }
}

// The trackers follow values 64 (engine speed), 68 (throttle position) and 67 (speed), and
// start again from the current reading on the space bar. Value 79 is something else on
// every ECM type and is made larger here, so that tracking it would show.
TEST(SummaryPage, TrackersFollowRpmThrottleAndSpeedUntilTheSpaceBarResetsThem) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(2), test::FormFile::kShipped);
  // A good pack came before the page; the readings put on the table below stand for the
  // packs that follow it (UpdateTime 30: no pack of the offline simulator's comes).
  LoadPack(b, 2, true);
  struct Phase {
    double from;  // seconds
    float rpm, speed, throttle;
  };
  const Phase phases[] = {
      {0, 800, 0, 2}, {1.5, 3200, 35.4f, 80}, {2.8, 1500, 20, 10}, {4.2, 2100, 25, 30}};
  b.on_poll = [&] {
    for (const Phase& p : phases) {
      if (b.Seconds() < p.from) break;
      b.program.decode.ValueTable[64] = p.rpm;
      b.program.decode.ValueTable[67] = p.speed;
      b.program.decode.ValueTable[68] = p.throttle;
      b.program.decode.ValueTable[79] = p.throttle + 100;
    }
  };
  for (double seconds : {2.9, 3.5, 5.0}) b.LookAt(seconds);
  b.Key(" ", 3200);
  b.Key("\x1b", 2000);
  b.RunPages(4);

  ASSERT_EQ(b.looks.size(), 3u);
  struct Shown {
    float rpm_min, rpm_max, throttle, speed;
  };
  const Shown shown[] = {
      {800, 3200, 80, 35.4f},  // everything since entry
      {1500, 1500, 10, 20},    // right after the reset: the reading then is both ends
      {1500, 2100, 30, 25},
  };
  for (std::size_t i = 0; i < b.looks.size(); ++i) {
    const Shown& w = shown[i];
    const video::TextScreen& s = b.looks[i];
    SCOPED_TRACE(test::ScreenDump(s));
    ExpectTrackerRows(s, w.rpm_min, w.rpm_max, w.throttle, w.speed, 0);
  }
  EXPECT_EQ(b.program.pages.PageCommand, "");
}

// Entered before any good pack (at once after the start, or through the link test), the
// page shows its labels beside blanks; the trackers take their first reading from the
// first good pack, which is both ends. No reading comes from a table no pack filled, so
// an engine idling at 800 never shows a minimum of 0.
TEST(SummaryPage, BeforeTheFirstGoodPackNoValueIsShownOrTracked) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(2, 0.25f), test::FormFile::kShipped);
  b.LookAt(0.1);  // before the first paced cycle
  b.LookAt(0.6);
  b.Key("\x1b", 700);
  b.RunPages(4);

  ASSERT_EQ(b.looks.size(), 2u);
  const video::TextScreen& before = b.looks[0];
  SCOPED_TRACE(test::ScreenDump(before));
  const logging::FormTables& f = b.program.forms;
  for (const SummarySlot& slot : kSummarySlots) {
    const std::string& picture = f.ValuePictures[static_cast<unsigned>(slot.value - 63)];
    const int end = slot.right ? 50 : 9;
    const int start = end + 1 - static_cast<int>(picture.size());
    EXPECT_EQ(At(before, slot.row, start, picture.size() + 3),
              std::string(picture.size(), ' ') + " = ")
        << "value " << slot.value;
  }
  EXPECT_EQ(test::TrimEnd(before.RowText(18)),
            "    RPM   Minimum/Maximum    :          /            Hit space bar to");
  EXPECT_EQ(test::TrimEnd(before.RowText(19)),
            "    Maximum throttle pos. %  :                       reset min/max values");
  EXPECT_EQ(test::TrimEnd(before.RowText(20)), "    Maximum Speed in MPH     :");
  EXPECT_EQ(test::TrimEnd(before.RowText(22)),
            "     Closed-loop status:                    Calculated horsepower:");

  // The offline drive starts at idle, 750 rpm, for its first seconds: the minimum is the
  // first pack's, not a zero from before it.
  const std::string rpm_row = b.looks[1].RowText(18);
  const float minimum = static_cast<float>(uikit::TextNumber(rpm_row.substr(33, 6)));
  const float maximum = static_cast<float>(uikit::TextNumber(rpm_row.substr(42, 6)));
  EXPECT_EQ(minimum, 750) << rpm_row;
  EXPECT_EQ(maximum, 750) << rpm_row;
  EXPECT_EQ(test::TrimEnd(rpm_row), "    " + RpmRow(minimum, maximum));
}

// A value too large for its picture takes more room (a "%" in front) and pushes its label
// to the right; once it fits again its row is as before, with nothing left behind.
TEST(SummaryPage, AValueBackInItsPictureAfterAnOverflowLeavesNothingBehind) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(2), test::FormFile::kShipped);
  LoadPack(b, 2, true);
  b.on_poll = [&] { b.program.decode.ValueTable[71] = b.Seconds() < 1.5 ? 123456.0f : 22.5f; };
  b.LookAt(1.2);
  b.LookAt(2.5);
  b.Key("\x1b", 3000);
  b.RunPages(4);

  ASSERT_EQ(b.looks.size(), 2u);
  const std::string& picture = b.program.forms.ValuePictures[71 - 63];
  const std::string label = " = " + b.program.forms.ValueLabels[71];
  const std::string overflow = uikit::Picture(picture, {123456});
  ASSERT_GT(overflow.size(), picture.size());
  const std::string fitted = uikit::Picture(picture, {22.5f});
  const auto start = static_cast<std::size_t>(10 - picture.size());
  auto left_half = [](const video::TextScreen& s) { return s.RowText(11).substr(0, 44); };
  EXPECT_EQ(left_half(b.looks[0]),
            (std::string(start - 1, ' ') + overflow + label).append(44, ' ').substr(0, 44));
  EXPECT_EQ(left_half(b.looks[1]),
            (std::string(start - 1, ' ') + fitted + label).append(44, ' ').substr(0, 44))
      << test::ScreenDump(b.looks[1]);
}

struct RateCase {
  float update_time;
  const char* rate;
  os::LocalTime start = test::kFixtureStart;
};

TEST(SummaryPage, RateWindowShowsPacksPerSecondAfterEachThreeSeconds) {
  // The expected rate is 1 / UpdateTime: 0.25 s gives 4.00 and 0.5 s gives 2.00. The third case
  // starts two seconds before midnight, so its first window of three seconds closes in the new day
  // and has to cope with the clock falling back.
  const RateCase cases[] = {
      {0.25f, "4.00"}, {0.5f, "2.00"}, {0.25f, "4.00", {2026, 12, 21, 23, 59, 58, 0}}};
  for (const RateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "UpdateTime " << c.update_time << " from " << c.start.hour
                                    << ":" << c.start.minute);
    test::ProgramFixture b(c.start);
    b.Start(test::PageSettings(2, c.update_time), test::FormFile::kShipped);
    // 0.1 s: before the first exchange; 2.9 s: before the first window closed; then after
    // it (3.1 s), standing until the second closes (5.9 s) and after that (6.5 s).
    for (double seconds : {0.1, 2.9, 3.1, 5.9, 6.5}) b.LookAt(seconds);
    b.Key("\x1b", 7000);
    b.RunPages(4);

    ASSERT_EQ(b.looks.size(), 5u);
    EXPECT_EQ(test::TrimEnd(b.looks[0].RowText(24)), "") << "no exchange yet";
    const std::string errors = "Err=0 Qty=    0 %=  0.0";
    EXPECT_EQ(test::TrimEnd(b.looks[1].RowText(24)), errors) << "no window closed yet";
    const std::string with_rate = errors + std::string(6, ' ') + "       Data @   " + c.rate + "Hz";
    for (std::size_t look : {2u, 3u, 4u})
      EXPECT_EQ(test::TrimEnd(b.looks[look].RowText(24)), with_rate) << "look " << look;
  }
}

TEST(SummaryPage, DiskQueueShowsTheShareOfTheBufferWaitingForTheDisk) {
  config::Settings settings = test::PageSettings(2, 0.25f);
  settings.DiskBufferSize = 4;
  test::ProgramFixture b;
  b.Start(settings, test::FormFile::kShipped);
  b.Key("L", 100);
  for (int i = 1; i <= 16; ++i) b.LookAt(0.1 + 0.25 * i);
  b.Key("\x1b", 4200);
  b.RunPages(4);

  std::vector<std::string> seen_queues;
  for (const video::TextScreen& s : b.looks) seen_queues.push_back(At(s, 25, 65, 16));
  std::vector<std::string> want = {"Disk queue:  25%", "Disk queue:  50%", "Disk queue:  75%",
                                   std::string(16, ' ')};
  for (const std::string& w : want)
    EXPECT_NE(std::find(seen_queues.begin(), seen_queues.end(), w), seen_queues.end())
        << "never shown: \"" << w << "\"";
  for (const std::string& q : seen_queues)
    EXPECT_NE(std::find(want.begin(), want.end(), q), want.end()) << "\"" << q << "\"";
  EXPECT_GT(b.LogRecords("GM122101.csv"), 8);
}

TEST(SummaryPage, SpaceBarDuringAnExchangeShowsTheResetBeforeTheExchangeEnds) {
  NEED_EMULATOR();
  // Against the ECM a pack takes some 90 ms on the wire, and a key typed meanwhile is read by
  // the exchange's own key poll. The packs step the engine speed, so that the trackers
  // spread out again soon after each reset.
  test::TempDir packs;
  {
    // The inner block closes the file, so all of it is on disk before the emulator is started with
    // it.
    std::ofstream script(packs / "packs.txt");
    for (int rpm : {0x20, 0x24, 0x28, 0x2C}) {
      for (int b = 1; b <= 63; ++b)
        script << test::Hex({static_cast<std::uint8_t>(b == 11 ? rpm : 0x80)}) << ' ';
      script << '\n';
    }
  }
  test::Emulator ecm({"--ecm", "730", "--script", (packs / "packs.txt").string()});
  config::Settings settings = test::PageSettings(2, 0.25f);
  settings.EcmMode = 0;
  test::ProgramFixture f(test::FixtureClock::kReal);
  f.Start(settings);
  f.Connect(ecm.path());
  bool in_exchange = false;
  // Wraps the exchange's key poll to tell its polls from the page's own: the flag is up just while
  // the exchange is asking for keys, and the poll hook below reads it.
  f.Wiring().exchange.PollKeys = [&] {
    in_exchange = true;
    link::PollKeys(f.Cycle());
    in_exchange = false;
  };
  auto spread = [&] {
    const std::string row = f.screen.RowText(18);
    // Positions 33 and 42 are where the minimum and the maximum stand on row 18. Different texts
    // mean that the trackers have moved apart, so a reset would be visible.
    return row.find("Minimum/Maximum") != std::string::npos &&
           row.substr(33, 6) != row.substr(42, 6);
  };
  const auto start = std::chrono::steady_clock::now();
  auto late = [&] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(15); };
  bool seen = false;
  float pressed_in = -1;  // the exchange the last space came in, by ExchangeCount
  f.on_poll = [&] {
    // Success needs all of it at once: still the same exchange as the key press, still inside its
    // poll, and the trackers already back together on the screen.
    if (pressed_in >= 0 && f.program.cycle.ExchangeCount == pressed_in && in_exchange && !spread())
      seen = true;
  };
  // A press in the last byte wait of an exchange leaves no later poll inside it: try again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    f.input.RealTimeKey(" ", [&] {
      // A space is released only inside an exchange and with the trackers apart. Once the goal is
      // reached or 15 s have passed, the remaining ones are let go at once, so that the queue gets
      // to the Esc behind them.
      if (!(seen || late() || (in_exchange && spread()))) return false;
      pressed_in = f.program.cycle.ExchangeCount;
      return true;
    });
  }
  f.input.RealTimeKey("\x1b");
  pages::PageCounters counters;
  SummaryPage(f.Cycle(), counters);

  EXPECT_TRUE(seen) << f.Dump();
  // Handling a key in the middle of an exchange must not cost it any bytes.
  EXPECT_EQ(f.program.cycle.ErrorCount, 0);
}

}  // namespace
}  // namespace gmecm::pages
