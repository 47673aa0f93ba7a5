#include "link/acquisition_cycle.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <cmath>
#include <functional>

#include <pty.h>
#include <unistd.h>

#include "keys/key_decoder.hpp"
#include "sim/drive.hpp"
#include "support/program_fixture.hpp"
#include "support/qemu_user.hpp"

namespace gmecm::link {
namespace {

constexpr double kTick = 1.0 / 18.2;

// Seconds as the manual clock takes them.
std::int64_t Micros(double seconds) {
  return static_cast<std::int64_t>(seconds * 1e6);
}

// Page turns of 0.1 s until `done`, for at most two seconds.
void TurnUntil(test::ProgramFixture& f, const std::function<bool()>& done) {
  for (int turn = 0; turn < 20 && !done(); ++turn) f.Turn(0.1f);
}

// Offline on page 1, L pressed with every record written out at once (DiskBufferSize 1):
// whether logging started.
bool LogEveryRecordOnPageOne(test::ProgramFixture& f) {
  config::Settings s = test::CycleSettings();
  s.DiskBufferSize = 1;
  f.Start(s);
  f.program.pages.CurrentPage = 1;
  ShowStatusLine(f.Cycle());
  f.script.Key("L");
  TurnUntil(f, [&] { return logging::IsLogging(f.program.log); });
  return logging::IsLogging(f.program.log);
}

struct PacingCase {
  float update_time;
  float turn_seconds;
  int min_gap, max_gap;  // turns from one exchange to the next
};

TEST(AcquisitionCycle, PacesExchangesByUpdateTimeWhateverTheLoopSpeed) {
  const PacingCase cases[] = {
      {0.25f, 0.1f, 2, 3},    // an exchange on every second or third call
      {0.25f, 0.03f, 7, 10},  // a fast loop
      // The clock reads in ticks of 1/18.2 s, which shifts single gates by a turn.
      {0.5f, 0.1f, 4, 6},
      {1.0f, 0.25f, 3, 5},
  };
  for (const PacingCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "UpdateTime " << c.update_time << ", turn " << c.turn_seconds);
    config::Settings s = test::FixtureSettings(2, "GM122101.csv");
    s.UpdateTime = c.update_time;
    test::ProgramFixture f;
    f.Start(s);
    const int seconds = 20;
    int turn = 0, last_exchange_turn = -1;
    float exchanges = 0;
    while (f.clock.MonotonicMicros() < Micros(seconds)) {
      f.Turn(c.turn_seconds);
      ++turn;
      if (f.program.cycle.ExchangeCount == exchanges) continue;
      ASSERT_EQ(f.program.cycle.ExchangeCount, exchanges + 1) << "one exchange per call at most";
      exchanges = f.program.cycle.ExchangeCount;
      if (last_exchange_turn >= 0) {
        EXPECT_GE(turn - last_exchange_turn, c.min_gap);
        EXPECT_LE(turn - last_exchange_turn, c.max_gap);
      }
      last_exchange_turn = turn;
    }
    // The schedule moves in whole steps, so the rate is exact over time.
    EXPECT_NEAR(exchanges, seconds / c.update_time, 1.0f);
    EXPECT_EQ(f.program.cycle.GoodPackCount, exchanges);
  }
}

struct LagCase {
  const char* what;
  os::LocalTime start;
  double lag;    // seconds the turn with the first exchange takes (a slow exchange)
  int catch_up;  // paced cycles that follow it back to back
};

TEST(AcquisitionCycle, CatchesUpAfterASlowExchangeUnlessTheLagPassesThreeSeconds) {
  const LagCase cases[] = {
      {"0.8 s late", {2026, 12, 21, 10, 0, 0, 0}, 0.8, 3},
      {"2.9 s late", {2026, 12, 21, 10, 0, 0, 0}, 2.9, 11},
      {"3.5 s late: restart", {2026, 12, 21, 10, 0, 0, 0}, 3.5, 0},
      {"0.8 s late across midnight: no restart", {2026, 12, 21, 23, 59, 59, 800'000}, 0.8, 3},
  };
  for (const LagCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramFixture f(c.start);
    f.Start(test::FixtureSettings(2, "GM122101.csv"));
    // Due: the slow exchange runs.
    f.clock.Advance(Micros(0.3));
    AcquisitionCycle(f.Cycle());
    f.clock.Advance(Micros(c.lag));
    const float before = f.program.cycle.ExchangeCount;
    // Calls without time passing: only catch-up cycles run, and the turn's wait says so.
    for (int i = 0; i < 20; ++i) {
      const float count = f.program.cycle.ExchangeCount;
      const bool due = MillisecondsToNextCycle(f.Cycle()) == 0;
      AcquisitionCycle(f.Cycle());
      if (c.catch_up > 0) {
        EXPECT_EQ(due, f.program.cycle.ExchangeCount > count) << "call " << i;
      }
    }
    EXPECT_EQ(f.program.cycle.ExchangeCount - before, static_cast<float>(c.catch_up));
    EXPECT_EQ(MillisecondsToNextCycle(f.Cycle()) > 0, true);
    if (c.catch_up == 0) {
      // The schedule starts again from now: the next exchange is one UpdateTime away.
      EXPECT_EQ(f.program.pages.PaceClock, f.program.pages.CycleTime);
      const float count = f.program.cycle.ExchangeCount;
      const std::int64_t restart = f.clock.MonotonicMicros();
      for (int step = 0; step < 100 && f.program.cycle.ExchangeCount == count; ++step) {
        f.clock.Advance(10'000);
        AcquisitionCycle(f.Cycle());
      }
      const double waited = static_cast<double>(f.clock.MonotonicMicros() - restart) / 1e6;
      EXPECT_GT(waited, 0.25 - kTick);
      EXPECT_LT(waited, 0.25 + kTick);
    }
  }
}

TEST(AcquisitionCycle, OfflinePacksAreTheSimulatedDrivesRawBytesOnThePacksClock) {
  test::ProgramFixture f;
  f.Start(test::CycleSettings());
  TurnUntil(f, [&] { return f.program.cycle.GoodPackCount > 0; });
  ASSERT_EQ(f.program.cycle.GoodPackCount, 1);
  // The same drive stepped at the same seconds gives the same bytes, except bytes 3-7,
  // which hold the simulated codes.
  sim::Drive drive;
  auto expect_drive_pack = [&](double seconds, int cycle) {
    const sim::Pack pack = drive.Next(sim::EcmKind::k730, seconds);
    for (int slot = 1; slot <= 63; ++slot) {
      const float v = f.program.decode.ValueTable[static_cast<unsigned>(slot)];
      const float expected =
          slot >= 3 && slot <= 7
              ? static_cast<float>(
                    f.program.cycle.OfflineCodeBytes[static_cast<unsigned>(slot - 3)])
              : static_cast<float>(pack[static_cast<unsigned>(slot - 1)]);
      ASSERT_EQ(v, expected) << "slot " << slot << " cycle " << cycle;
    }
  };
  EXPECT_EQ(f.program.cycle.OfflineDriveSeconds, 0);
  expect_drive_pack(0, 0);
  // The first pack came at the start of the turn, before its 0.1 s of drawing.
  const double start = f.Seconds() - 0.1;
  for (int cycle = 1; cycle <= 480;) {  // two minutes: the coolant warms up
    f.clock.Advance(Micros(0.05));
    AcquisitionCycle(f.Cycle());
    if (f.program.cycle.GoodPackCount == static_cast<float>(cycle)) continue;
    ASSERT_EQ(f.program.cycle.GoodPackCount, static_cast<float>(++cycle));
    const double seconds = f.program.cycle.OfflineDriveSeconds;
    // The drive goes by the pack's clock reading, which moves in ticks.
    ASSERT_NEAR(seconds, f.Seconds() - start, 2 * kTick) << cycle;
    expect_drive_pack(seconds, cycle);
  }
  // The bit table is built from the simulated pack, not the one before it.
  const int status_slot = f.program.forms.StatusBytes[1];
  const int byte =
      static_cast<int>(f.program.decode.ValueTable[static_cast<unsigned>(status_slot)]);
  for (int bit = 0; bit < 8; ++bit)
    EXPECT_EQ(f.program.decode.BitTable.At(bit + 1, 1), (byte >> bit) & 1) << "bit " << bit;
}

struct KeyCase {
  const char* what;
  std::string key;
  std::string command;  // PageCommand after the paced cycle
  float page;           // CurrentPage after it
  bool plotter;         // the plotter ran
};

TEST(AcquisitionCycle, KeysAreFiledAndActedOnAtThePacedCycle) {
  const KeyCase cases[] = {
      {"2 switches to page 2", "2", "2", 2, false},
      {"5 switches to page 5", "5", "5", 5, false},
      {"the own page number stays for the page", "1", "1", 1, false},
      {"6 switches to page 6", "6", "6", 6, false},
      {"9 does nothing", "9", "9", 1, false},
      {"S as typed", "s", "s", 1, false},
      {"X as typed", "X", "X", 1, false},
      {"C as typed", "c", "c", 1, false},
      {"space", " ", " ", 1, false},
      {"P runs the plotter", "p", "P", 1, true},
      {"other keys are dropped", "q", "", 1, false},
      {"extended keys are dropped", keys::ExtendedKey(keys::scan::kF1 + 3), "", 1, false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramFixture f;
    f.Start(test::CycleSettings());
    int plots = 0;
    f.Cycle().Plotter = [&] { ++plots; };
    f.program.pages.CurrentPage = 1;
    ShowStatusLine(f.Cycle());
    f.screen.MoveCursor(10, 1);
    f.screen.PutText("page content", false);
    f.script.Key(c.key);
    f.Turn(0.1f);  // the key is read; no cycle is due yet
    EXPECT_EQ(f.program.cycle.LastKey, c.key);
    EXPECT_EQ(f.program.pages.CurrentPage, 1);
    EXPECT_EQ(f.Row(1).substr(41, 8), "Page 1/5");
    TurnUntil(f, [&] { return f.program.cycle.ExchangeCount > 0; });  // the paced cycle
    ASSERT_EQ(f.program.cycle.ExchangeCount, 1);
    EXPECT_EQ(f.program.pages.PageCommand, c.command);
    EXPECT_EQ(f.program.pages.CurrentPage, c.page);
    const int shown = static_cast<int>(c.page);
    EXPECT_EQ(f.Row(1).substr(41, 8), "Page " + std::to_string(shown) + (shown == 6 ? "/6" : "/5"))
        << f.Dump();
    // A switch clears the screen under the new banner at once.
    EXPECT_EQ(f.Row(10).substr(0, 12), c.page != 1 ? std::string(12, ' ') : "page content");
    EXPECT_EQ(f.program.pages.PageCommand.IsPageNumber(), c.page != 1 || c.command == "1");
    EXPECT_EQ(plots > 0, c.plotter);
  }
}

TEST(AcquisitionCycle, TheTurnThatStartsThePlotterLogsItsOwnPackFirst) {
  // The plotter runs the cycle itself until it is left: the pack of the turn that started
  // it is logged before, with that turn's time, and not again after it.
  test::ProgramFixture f;
  f.Start(test::CycleSettings());
  ASSERT_EQ(f.StartLogging(), "");
  const std::string name = f.program.settings.LogFileName;
  f.Turns(0.25f, 1.0f);
  const int before = f.LogRecords(name);
  ASSERT_GT(before, 0);
  int during = -1;
  f.Cycle().Plotter = [&] {
    during = f.LogRecords(name);
    f.program.pages.PageCommand.Clear();
  };
  f.script.Key("p");
  TurnUntil(f, [&] { return during >= 0; });
  EXPECT_EQ(during, before + 1);
  EXPECT_EQ(f.LogRecords(name), before + 1);
}

TEST(AcquisitionCycle, ANewerKeyReplacesAPendingOne) {
  test::ProgramFixture f;
  f.Start(test::CycleSettings());
  f.program.pages.CurrentPage = 1;
  f.script.Key("6");
  f.Turn(0.05f);
  f.script.Key("4");
  TurnUntil(f, [&] { return f.program.cycle.ExchangeCount > 0; });
  EXPECT_EQ(f.program.pages.PageCommand, "4");
  EXPECT_EQ(f.program.pages.CurrentPage, 4);
}

TEST(AcquisitionCycle, UpperAndLowerCaseLStartAndStopLogging) {
  for (const std::string key : {"L", "l"}) {
    SCOPED_TRACE(key);
    test::ProgramFixture f;
    f.Start(test::CycleSettings());
    f.program.pages.CurrentPage = 4;
    ShowStatusLine(f.Cycle());
    f.script.Key(key);
    TurnUntil(f, [&] { return logging::IsLogging(f.program.log); });
    ASSERT_TRUE(logging::IsLogging(f.program.log)) << f.Dump();
    const float first_pack = f.program.cycle.GoodPackCount;
    const std::string name = f.program.settings.LogFileName;
    EXPECT_EQ(f.program.pages.PageCommand, "");
    EXPECT_EQ(f.Row(25).substr(0, 37), "Log:ON  saving to file : " + name);
    EXPECT_EQ(f.screen.At(25, 5).attr,
              video::MakeAttribute(f.kit.ColourTable[8], f.kit.ColourTable[1]));
    EXPECT_EQ(f.screen.At(25, 9).attr, video::MakeAttribute(15, f.kit.ColourTable[7]));
    f.Turns(0.1f, 1.0f);

    f.script.Key(key);
    TurnUntil(f, [&] { return !logging::IsLogging(f.program.log); });
    EXPECT_FALSE(logging::IsLogging(f.program.log));
    EXPECT_EQ(f.Row(25), "Log:OFF" + std::string(73, ' '));
    // One record for every pack from the start to the stop, the stop's in the closing one.
    EXPECT_EQ(f.LogRecords(name), f.program.cycle.GoodPackCount - first_pack + 1);
  }
}

TEST(AcquisitionCycle, ALogThatAFullDiskStopsShowsAsOffAtOnce) {
  test::ProgramFixture f;
  ASSERT_TRUE(LogEveryRecordOnPageOne(f));
  const std::string name = f.program.settings.LogFileName;
  ASSERT_EQ(f.Row(25).substr(0, 37), "Log:ON  saving to file : " + name);
  f.script.Key(" ", 400);  // closes the box that says logging stopped
  f.input.keep_shown = true;
  {
    const test::FileSizeLimit limit(static_cast<rlim_t>(test::ReadText(f.dir / name).size()));
    TurnUntil(f, [&] { return !logging::IsLogging(f.program.log); });
  }
  ASSERT_FALSE(logging::IsLogging(f.program.log));
  EXPECT_FALSE(f.ScreensWith("Logging stopped").empty());
  // Before the page changes or anything else is drawn: the row says what is true.
  EXPECT_EQ(f.Row(25), "Log:OFF" + std::string(73, ' '));
}

// Offline as in ECM mode: a log that vanishes goes on in another file, and row 2 says so in
// the offline notice's place, without a box, for as long as that run goes on.
TEST(AcquisitionCycle, ALogThatVanishesIsSaidOnRowTwoAndTheStatusLineNamesTheNewFile) {
  test::ProgramFixture f;
  ASSERT_TRUE(LogEveryRecordOnPageOne(f));
  const float records = f.program.cycle.GoodPackCount;
  std::filesystem::remove(f.dir / "GM122101.csv");
  TurnUntil(f, [&] { return f.program.cycle.GoodPackCount >= records + 2; });
  ASSERT_TRUE(logging::IsLogging(f.program.log));
  const std::string notice = "GM122101.csv vanished: now logging to GM122102.csv";
  EXPECT_EQ(f.Row(2).substr(9, notice.size()), notice) << f.Dump();
  EXPECT_EQ(f.Row(25).substr(0, 37), "Log:ON  saving to file : GM122102.csv");
  EXPECT_FALSE(test::Shows(f.screen, "< Press any key >"));

  f.script.Key("L");
  TurnUntil(f, [&] { return !logging::IsLogging(f.program.log); });
  f.Turn(0);
  EXPECT_EQ(f.Row(2).substr(9, 55), "NOT CONNECTING, OFFLINE MODE!! CHECK DEFAULT SETTINGS!!");
  EXPECT_GE(f.LogRecords("GM122102.csv"), 2);
}

TEST(AcquisitionCycle, LIsIgnoredOutsideTheLivePages) {
  test::ProgramFixture f;
  f.Start(test::CycleSettings());
  f.program.pages.CurrentPage = 7;
  f.script.Key("L");
  TurnUntil(f, [&] { return f.program.cycle.ExchangeCount > 0; });
  EXPECT_FALSE(logging::IsLogging(f.program.log));
  EXPECT_EQ(f.program.pages.PageCommand, "L");
}

struct StopCase {
  const char* what;
  std::string key;
  bool stop;    // the page ends
  int records;  // in the data log after the stop
};

TEST(AcquisitionCycle, EscAndTheFunctionKeysStopLoggingOneRecordShort) {
  const StopCase cases[] = {
      {"L: the closing record carries the new pack", "L", false, 5},
      {"Esc: the closing record replaces the newest", "\x1B", true, 4},
      {"F1", keys::ExtendedKey(keys::scan::kF1), true, 4},
      {"F2", keys::ExtendedKey(keys::scan::kF1 + 1), true, 4},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    config::Settings s = test::FixtureSettings(2, "GM122101.csv");
    s.DiskBufferSize = 10;
    s.UpdateTime = 0.1f;  // four records wait in the buffer well within their second
    test::ProgramFixture f;
    f.Start(s);
    f.program.pages.CurrentPage = 1;
    f.script.Key("L");
    TurnUntil(f, [&] { return logging::IsLogging(f.program.log); });
    const std::string name = f.program.settings.LogFileName;
    TurnUntil(f, [&] { return f.program.log.BufferedCount == 4; });
    ASSERT_EQ(f.program.log.BufferedCount, 4);
    f.script.Key(c.key);
    TurnUntil(f, [&] { return !logging::IsLogging(f.program.log); });
    EXPECT_FALSE(logging::IsLogging(f.program.log));
    EXPECT_EQ(f.program.pages.PageCommand == kStop, c.stop);
    EXPECT_EQ(f.LogRecords(name), c.records);
  }
}

TEST(AcquisitionCycle, TheOfflineNoticeStandsOnRowTwoExceptUnderThePlotter) {
  struct Case {
    float mode;
    float plotter;
    bool shown;
  };
  for (const Case c : {Case{1, 0, true}, Case{0, 0, false}, Case{1, 1, false}}) {
    config::Settings s = test::FixtureSettings(2, "GM122101.csv");
    s.EcmMode = c.mode;
    test::ProgramFixture f;
    f.Start(s);
    f.program.pages.PlotterActive = c.plotter;
    f.Turn(0);
    EXPECT_EQ(f.Row(2).substr(9, 55) == "NOT CONNECTING, OFFLINE MODE!! CHECK DEFAULT SETTINGS!!",
              c.shown)
        << c.mode << " " << c.plotter;
  }
}

TEST(AcquisitionCycle, EachRecordBlinksTheRecordingMarkExceptUnderThePlotter) {
  test::ProgramFixture f;
  f.Start(test::CycleSettings());
  ASSERT_EQ(f.StartLogging(), "");
  // Eight turns of a quarter second: 'm' for each after which the mark stands at row 25,
  // column 41.
  auto turns = [&f] {
    std::string marks;
    for (int i = 0; i < 8; ++i) {
      f.Turn(0.25f);
      marks += f.Row(25).substr(40, 7) == "-=**=- " ? 'm' : '.';
    }
    return marks;
  };
  f.program.pages.PlotterActive = 1;
  EXPECT_EQ(turns(), "........");
  EXPECT_EQ(f.LogRecords(f.program.settings.LogFileName), 6) << "the records come all the same";
  f.program.pages.PlotterActive = 0;
  // The first record starts the mark's second (at 10:00:01.98 on the clock's ticks); it shows
  // in that second's second half and is gone at its end.
  EXPECT_EQ(turns(), "...mm...") << f.Dump();
}

TEST(AcquisitionCycle, ThePlotterReadsItsOwnKeys) {
  test::ProgramFixture f;
  f.Start(test::CycleSettings());
  f.program.pages.PlotterActive = 1;
  f.script.Key("2");
  f.Turns(0.1f, 0.3f);
  EXPECT_EQ(f.program.pages.PageCommand, "");
  EXPECT_TRUE(f.keyboard.KeyWaiting());
}

TEST(CycleWait, ALoopOnTheCycleSleepsUntilEachPacedCycleAndNoLonger) {
  for (const float update_time : {0.05f, 0.25f, 0.7f, 2.0f}) {
    SCOPED_TRACE(update_time);
    config::Settings s = test::FixtureSettings(2, "GM122101.csv");
    s.UpdateTime = update_time;
    test::ProgramFixture f;
    f.Start(s);
    AcquisitionCycle(f.Cycle());
    const float first = f.program.cycle.ExchangeCount;
    for (int turn = 1; turn <= 60; ++turn) {
      WaitForNextTurn(f.Cycle(), 10'000);
      const float before = f.program.cycle.ExchangeCount;
      AcquisitionCycle(f.Cycle());
      ASSERT_EQ(f.program.cycle.ExchangeCount, before + 1)
          << "turn " << turn << " woke for nothing";
      // Woken within the tick the cycle fell due in (the schedule is kept in single
      // precision: at 10 a.m. a reading is good to 4 ms).
      EXPECT_LT(static_cast<double>(f.program.pages.CycleTime - f.program.pages.PaceClock),
                kTick + 0.008)
          << "turn " << turn;
    }
    EXPECT_EQ(f.program.cycle.ExchangeCount - first, 60);
    EXPECT_NEAR(static_cast<double>(f.clock.MonotonicMicros()) / 1e6, 60 * update_time,
                0.06 + static_cast<double>(update_time));
  }
}

TEST(CycleWait, AKeyEndsTheWaitAndTheLongestWaitIsCapped) {
  config::Settings s = test::FixtureSettings(2, "GM122101.csv");
  s.UpdateTime = 30;
  test::ProgramFixture f;
  f.Start(s);
  f.script.Key("4", 100);
  std::int64_t t0 = f.clock.MonotonicMicros();
  WaitForNextTurn(f.Cycle());
  EXPECT_EQ(f.clock.MonotonicMicros() - t0, 100'000);
  AcquisitionCycle(f.Cycle());
  EXPECT_EQ(f.program.pages.PageCommand, "4");

  t0 = f.clock.MonotonicMicros();
  WaitForNextTurn(f.Cycle());
  EXPECT_EQ(f.clock.MonotonicMicros() - t0, kMaxTurnWaitMs * 1000);
  t0 = f.clock.MonotonicMicros();
  WaitForNextTurn(f.Cycle(), 40);
  EXPECT_EQ(f.clock.MonotonicMicros() - t0, 40'000);
}

TEST(CycleWait, AnUpdateTimeFarBeyondADayNeitherHangsNorOverflowsTheWait) {
  // Beyond a day the wait is simply the longest one, found without stepping through the
  // ticks in between (1e9 s of them would take hours).
  for (const float update_time : {1e5f, 1e8f, 1e9f, 3e38f, INFINITY}) {
    SCOPED_TRACE(update_time);
    test::ProgramFixture f;
    f.Start(test::FixtureSettings(2, "GM122101.csv"));
    f.program.settings.UpdateTime = update_time;  // as a file could once hold it
    AcquisitionCycle(f.Cycle());
    f.clock.Advance(Micros(0.5));
    EXPECT_EQ(MillisecondsToNextCycle(f.Cycle()), kMaxTurnWaitMs);
    const std::int64_t t0 = f.clock.MonotonicMicros();
    WaitForNextTurn(f.Cycle(), 10'000);
    EXPECT_EQ(f.clock.MonotonicMicros() - t0, kMaxTurnWaitMs * 1000);
  }
  // Within a day the wait is exact: 20 s ahead, the first tick at which the gate opens.
  config::Settings s = test::FixtureSettings(2, "GM122101.csv");
  s.UpdateTime = 20;
  test::ProgramFixture f;
  f.Start(s);
  f.program.pages.PaceClock = os::SecondsSinceMidnight(f.clock);
  const int ms = MillisecondsToNextCycle(f.Cycle());
  EXPECT_GT(ms, 20'000 - 60);
  EXPECT_LT(ms, 20'000 + 60);
  f.clock.Advance(Micros((ms - 2) / 1000.0));
  EXPECT_GT(MillisecondsToNextCycle(f.Cycle()), 0);
  f.clock.Advance(Micros(0.002));
  EXPECT_EQ(MillisecondsToNextCycle(f.Cycle()), 0);
}

TEST(CycleWait, WakesOnTheSerialPortOnlyWhileNoByteIsWaitingThere) {
  SKIP_UNDER_QEMU_USER("no termios2 (TCGETS2, TCSETS2) on a pseudo-terminal");
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  config::Settings s = test::FixtureSettings(2, "GM122101.csv");
  s.EcmMode = 0;
  test::ProgramFixture f;
  f.Start(s);
  f.Connect(name);
  serial::SerialPort& port = f.program.link.port;

  // Short waits, that end before the next cycle is due.
  WaitForNextTurn(f.Cycle(), 10);
  ASSERT_FALSE(f.input.waits.empty());
  EXPECT_EQ(f.input.waits.back().fds, std::vector<int>{port.Descriptor()});

  // A byte that nobody reads until the next exchange must not wake every turn.
  ASSERT_EQ(write(master, "\x55", 1), 1);
  ASSERT_TRUE(port.WaitReadable(1000));
  const std::size_t waits = f.input.waits.size();
  WaitForNextTurn(f.Cycle(), 10);
  ASSERT_EQ(f.input.waits.size(), waits + 1);
  EXPECT_TRUE(f.input.waits.back().fds.empty());
  EXPECT_EQ(f.input.waits.back().max_ms, 10);
  close(master);
  close(slave);
}

}  // namespace
}  // namespace gmecm::link
