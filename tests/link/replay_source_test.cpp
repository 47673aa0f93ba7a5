/*
 * Replays small data logs through the acquisition cycle on a clock that the tests move by hand. A
 * log is built as text, written into the fixture's directory, opened as a ReplaySource and set as
 * the cycle's source. Running the cycle turn by turn then gives the list of record indexes that
 * came, and pace, pausing, long holds and the joining of runs are all checked against such lists.
 * Other tests cover logs that are refused or break off, and what a record leaves in the value
 * table.
 */
#include "link/replay_source.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "decode/convert.hpp"
#include "keys/key_decoder.hpp"
#include "support/program_fixture.hpp"
#include "util/one_based.hpp"

namespace gmecm::link {
namespace {

// A Brief ECM 730 log, one record per elapsed time; value 64 of each record is its index
// (from 1), so a pack tells which record it came from.
std::string BriefLog(std::initializer_list<double> elapsed, const std::string& extra = {}) {
  std::string text = "Date :12-21-2026 Time :10:00:00, 730, small\r\nElapsed(s)";
  // Values 64 to 88 are 25 columns, 26 with the elapsed time; the records below must have as many.
  for (int v = 64; v <= 88; ++v) text += ",V" + std::to_string(v);
  text += "\r\n";
  int index = 0;
  for (const double t : elapsed) {
    text += std::to_string(t);
    text += "," + std::to_string(++index);
    // Each value is its own number and a half, so value 88 reads 88.5 and a value in the wrong
    // slot shows.
    for (int v = 65; v <= 88; ++v) text += "," + std::to_string(v) + ".5";
    text += "\r\n";
  }
  return text + extra;
}

std::filesystem::path Write(const test::ProgramFixture& f, const std::string& name,
                            const std::string& text) {
  const std::filesystem::path path = f.dir.path() / name;
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // it is opened for reading. Binary mode keeps the \r\n as written on every platform.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Owns the source while the cycle has only a plain pointer to it, so the cycle must not be turned
// once this object is gone.
struct Replay {
  explicit Replay(test::ProgramFixture& fixture, const std::string& text, double speed = 1)
      : f(fixture) {
    std::string error;
    source = ReplaySource::Open(Write(f, "drive.csv", text), speed, f.clock, error);
    EXPECT_NE(source, nullptr) << error;
    f.Start(test::PageSettings(2, 0.25f));
    f.Cycle().source = source.get();
  }
  // Page turns of `step` seconds for `seconds`: the index of every record that came.
  std::vector<int> Run(double seconds, double step = 0.01) {
    std::vector<int> got;
    // The small margin keeps rounding in the summed steps from adding a turn: 0.4 s in steps of
    // 0.01 is 40 turns, the last at 0.39.
    for (double t = 0; t < seconds - 1e-9; t += step) {
      const float before = f.program.cycle.GoodPackCount;
      AcquisitionCycle(f.Cycle());
      if (f.program.cycle.GoodPackCount != before)
        got.push_back(static_cast<int>(util::At(f.program.decode.ValueTable, 64)));
      // The clock moves after the turn, so the first turn runs at the present time and the next
      // Run goes on one step after the last turn.
      f.clock.Advance(static_cast<std::int64_t>(step * 1e6));
    }
    return got;
  }
  test::ProgramFixture& f;
  std::unique_ptr<ReplaySource> source;
};

// At double speed the record at 3 s is due after 1.5 s and the one at 3.25 s after 1.625 s, so
// 1.55 s brings four records and 1.7 s five. At half speed the record at 1 s is due after 2 s,
// beyond the 1.9 s run.
TEST(ReplaySource, RecordsComeAtTheirRecordedPaceOrSpeedTimesIt) {
  struct Case {
    double speed;
    double seconds;
    std::vector<int> records;
  };
  // Records at 0, 0.5, 1, 3 and 3.25 s of the log.
  for (const Case& c :
       {Case{1, 0.4, {1}}, Case{1, 1.2, {1, 2, 3}}, Case{1, 3.1, {1, 2, 3, 4}},
        Case{2, 1.55, {1, 2, 3, 4}}, Case{2, 1.7, {1, 2, 3, 4, 5}}, Case{0.5, 1.9, {1, 2}}}) {
    SCOPED_TRACE(c.speed);
    test::ProgramFixture f;
    Replay r(f, BriefLog({0, 0.5, 1, 3, 3.25}), c.speed);
    EXPECT_EQ(r.Run(c.seconds), c.records);
  }
}

TEST(ReplaySource, SaysHowLongUntilTheNextRecordSoThatTheLoopCanSleep) {
  test::ProgramFixture f;
  Replay r(f, BriefLog({0, 0.5}));
  EXPECT_EQ(MillisecondsToNextCycle(f.Cycle()), 0);  // the first record comes at once
  EXPECT_EQ(r.Run(0.1), std::vector<int>{1});
  // The clock stands at 0.1 s and the record is due at 0.5 s, so about 400 ms are left.
  const int ms = MillisecondsToNextCycle(f.Cycle());
  EXPECT_GE(ms, 395);
  EXPECT_LE(ms, 401);
  f.clock.Advance(static_cast<std::int64_t>(ms) * 1000);
  // A single turn has to bring the record: a wait rounded down too far would end before it is due.
  EXPECT_EQ(r.Run(0.01), std::vector<int>{2});
  EXPECT_TRUE(r.source->Ended());
  EXPECT_EQ(MillisecondsToNextCycle(f.Cycle()), kMaxTurnWaitMs);
}

TEST(ReplaySource, KeysPauseStepAndChangeTheSpeed) {
  test::ProgramFixture f;
  Replay r(f, BriefLog({0, 1, 2, 3, 4, 5, 6, 7}));
  // A key, and the records of the turn that takes it and of the turns after it.
  const auto press = [&](const std::string& key, double seconds = 0.01) {
    // The key waits in the script until the first turn of the run takes it; the default of 0.01 s
    // is exactly one turn.
    f.script.Key(key);
    return r.Run(seconds);
  };
  using Records = std::vector<int>;
  EXPECT_EQ(r.Run(0.5), Records{1});
  EXPECT_EQ(press(ReplaySource::PauseKey(), 5), Records{});  // paused: nothing comes
  EXPECT_TRUE(r.source->Paused());
  EXPECT_EQ(press(ReplaySource::StepKey(), 1), Records{2});  // one record, still paused
  EXPECT_EQ(press(ReplaySource::StepKey(), 1), Records{3});
  EXPECT_TRUE(r.source->Paused());
  // Resumed, the pace goes on from record 3 (2 s of the log).
  EXPECT_EQ(press(ReplaySource::PauseKey(), 1.05), Records{4});
  // At double speed the records are 0.5 s apart. Both fit only because the time since record 4
  // still counts; paced from the key press, record 6 would be due at 1.0 s, after the last turn at
  // 0.99.
  EXPECT_EQ(press(ReplaySource::FasterKey(), 1.0), (Records{5, 6}));
  EXPECT_EQ(r.source->Speed(), 2);
  EXPECT_EQ(press(ReplaySource::SlowerKey()), Records{});
  // Two presses go from 2 through 1 to 0.5. Here 1.5 s play only 0.75 s of the log, so record 7,
  // one second after record 6, comes in the next run.
  EXPECT_EQ(press(ReplaySource::SlowerKey(), 1.5), Records{});
  EXPECT_EQ(r.source->Speed(), 0.5);
  EXPECT_EQ(r.Run(0.5), Records{7});
  // The keys are the replay's: no page command came of them.
  EXPECT_TRUE(f.program.pages.PageCommand.IsEmpty());
  EXPECT_EQ(f.program.log.LogState, logging::kLogOff);
}

TEST(ReplaySource, ALongHoldStartsThePaceAgainWithoutLosingARecord) {
  test::ProgramFixture f;
  Replay r(f, BriefLog({0, 0.25, 0.5, 0.75, 1, 1.25, 20}));
  EXPECT_EQ(r.Run(0.01), std::vector<int>{1});
  f.clock.Advance(10'000'000);  // a message box stood for ten seconds
  // Every record, one a turn, in order: 1.25 s of them come back to back, then 20 s is
  // 18.75 s after the last of them, not nine seconds.
  EXPECT_EQ(r.Run(0.05), std::vector<int>{2});
  EXPECT_EQ(r.Run(0.3), (std::vector<int>{3}));
  // Records 4, 5 and 6 follow at 0.25 s steps, the last at about 11.01 s. Record 7 is due 18.75 s
  // later, near 29.76 s, and this run ends before 28.4 s.
  EXPECT_EQ(r.Run(18), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(r.Run(2), (std::vector<int>{7}));
}

TEST(ReplaySource, RunsFollowEachOtherWithoutTheTimeBetweenThem) {
  test::ProgramFixture f;
  const std::string second_run = "\r\nDate :12-21-2026 Time :11:30:00, 730, small\r\nElapsed(s)" +
                                 [] {
                                   std::string names;
                                   for (int v = 64; v <= 88; ++v) names += ",V" + std::to_string(v);
                                   return names;
                                 }() +
                                 "\r\n";
  std::string text = BriefLog({0, 1}, second_run);
  std::string records = BriefLog({100, 101});
  // Cuts the two header lines off, leaving only the records: the inner find gives the end of the
  // first line, the outer one the end of the second.
  text += records.substr(records.find("\r\n", records.find("\r\n") + 2) + 2);
  Replay r(f, text);
  // The second run's clock starts at 100 s and its header is 90 minutes later, yet its first
  // record comes within 0.2 s of the first run's last. Its index starts from 1 again.
  EXPECT_EQ(r.Run(1.2), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(r.Run(1), (std::vector<int>{2}));
}

TEST(ReplaySource, ALogThatCannotBeReplayedIsRefusedInWords) {
  struct Case {
    const char* name;
    std::string text;
    std::string words;
  };
  // A log that opens at normal speed, so the refusal at speed 100 below can only come from the
  // speed.
  const std::string brief = BriefLog({0});
  const std::vector<Case> cases = {
      {"NoHeader", "hello\r\n", "is not a data log"},
      {"UnknownEcm", "Date :12-21-2026 Time :10:00:00, 999, small\r\nElapsed(s)\r\n",
       "does not name an ECM type"},
      {"FullHeaderOfBriefColumns",
       brief.substr(0, brief.find("small")) + "big" + brief.substr(brief.find("small") + 5),
       "but a Full ECM 730 log has 249"},
      {"NoRecords", BriefLog({}), "holds no records"},
      {"FirstRecordWithoutAnElapsedTime", BriefLog({}) + std::string(25, ',') + "\r\n", "line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ProgramFixture f;
    std::string error;
    EXPECT_EQ(ReplaySource::Open(Write(f, "bad.csv", c.text), 1, f.clock, error), nullptr);
    EXPECT_NE(error.find(c.words), std::string::npos) << error;
  }
  test::ProgramFixture f;
  std::string error;
  EXPECT_EQ(ReplaySource::Open(f.dir.path() / "none.csv", 1, f.clock, error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReplaySource::Open(Write(f, "a.csv", brief), 100, f.clock, error), nullptr);
  EXPECT_NE(error.find("speed"), std::string::npos) << error;
}

TEST(ReplaySource, AFaultInTheLogEndsTheReplayThereAndIsSaidOnce) {
  test::ProgramFixture f;
  std::string text = BriefLog({0, 0.1, 0.2});
  // Starting three characters from the end skips the final line break and finds the one before
  // record 3, so the next ",65.5" is that record's.
  const std::size_t last = text.rfind("\r\n", text.size() - 3);
  text.replace(text.find(",65.5", last), 5, ",x");  // record 3, value 65
  std::string said;
  f.Cycle().ReportProblems = [&](const std::string& words) { said += words + "|"; };
  Replay r(f, text);
  EXPECT_EQ(r.Run(1), (std::vector<int>{1, 2}));
  EXPECT_TRUE(r.source->Ended());
  EXPECT_EQ(said.find("line 5, column 3: \"x\" is not a number"), said.rfind("line 5")) << said;
  EXPECT_NE(said.find("The replay of drive.csv stopped: line 5"), std::string::npos) << said;
}

TEST(ReplaySource, AFullRecordsBytesAreConvertedAndItsHorsepowerIsTheLogs) {
  // A Full ECM 730 record: the raw bytes and bits, then the values; the conversion makes
  // values 64-88 from the bytes, except the horsepower, which only the log knows.
  std::string text = "Date :12-21-2026 Time :10:00:00, 730, big\r\nElapsed(s)";
  // Elapsed time, 63 bytes, eight bits for each status byte and 25 values. The 249 columns named
  // in the refusal above thus mean 20 status bytes: 1 + 63 + 160 + 25.
  const int columns = 1 + 63 + 8 * decode::FindEcmProfile(2.0f)->StatusByteCount + 25;
  for (int c = 2; c <= columns; ++c) text += ",C" + std::to_string(c);
  text += "\r\n     0.0000";
  for (int b = 1; b <= 63; ++b) text += "," + std::to_string(b == 10 ? 30 : 0);
  for (int c = 1; c <= 8 * decode::FindEcmProfile(2.0f)->StatusByteCount; ++c) text += ",0";
  // 9999 marks the logged values, so a copied one would be recognised in the table.
  for (int v = 64; v <= 88; ++v) text += v == decode::kHorsepowerValue ? ",123" : ",9999";
  text += "\r\n";
  test::ProgramFixture f;
  Replay r(f, text);
  EXPECT_EQ(r.Run(0.02).size(), 1u);
  const decode::ValueSlots& values = f.program.decode.ValueTable;
  EXPECT_EQ(util::At(values, 10), 30);
  EXPECT_EQ(util::At(values, decode::kHorsepowerValue), 123);
  EXPECT_NE(util::At(values, 64), 9999);  // converted, not copied
  EXPECT_NE(decode::GoodPackBytes(f.program.decode), nullptr);
}

TEST(ReplaySource, ABriefRecordsValuesStandAsTheyAreWithoutBytes) {
  test::ProgramFixture f;
  Replay r(f, BriefLog({0}));
  EXPECT_EQ(r.Run(0.02), std::vector<int>{1});
  EXPECT_EQ(util::At(f.program.decode.ValueTable, 88), 88.5f);
  EXPECT_TRUE(decode::HoldsGoodPack(f.program.decode));
  // A good pack can be held without its bytes, so callers of GoodPackBytes have to expect null
  // even when HoldsGoodPack is true.
  EXPECT_TRUE(decode::PackBytesUnknown(f.program.decode));
  EXPECT_EQ(decode::GoodPackBytes(f.program.decode), nullptr);
}

}  // namespace
}  // namespace gmecm::link
