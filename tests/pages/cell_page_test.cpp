#include "pages/cell_page.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "decode/cell_statistics.hpp"
#include "decode/convert.hpp"
#include "link/replay_source.hpp"
#include "support/program_fixture.hpp"
#include "util/one_based.hpp"

namespace gmecm::pages {
namespace {

using decode::CellStatistics;

std::string Row(const video::TextScreen& s, int row) {
  return test::TrimEnd(s.RowText(row));
}

// A warm 730 pack in closed loop and learning, in `cell` at `rpm` and `map` kPa.
decode::ValueSlots Pack730(float cell, float blm, float integrator, float rpm = 2000,
                           float map = 50) {
  decode::ValueSlots v{};
  util::At(v, decode::kClosedLoopValue) = 1;
  util::At(v, 63) = 2;
  util::At(v, decode::kCoolantTempValue) = 190;
  util::At(v, decode::kThrottleValue) = 10;
  util::At(v, decode::kEngineSpeedValue) = rpm;
  util::At(v, decode::ecm730::kManifoldPressureValue) = map;
  util::At(v, decode::tpi::kBlmCellValue) = cell;
  util::At(v, decode::tpi::kBlockLearnValue) = blm;
  util::At(v, decode::tpi::kIntegratorValue) = integrator;
  return v;
}

// Cell 3 runs lean (+10.2 %), cell 4 near zero, cell 9 rich (-9.3 %); the engine is in
// cell 9 now. Settled: the first packs come 3 s after closed loop began.
CellStatistics ThreeCells() {
  CellStatistics stats(*decode::ProfileOf(decode::EcmType::kEcm730));
  stats.Add(Pack730(3, 141, 128), 0);  // the run's first pack: dropped (no last throttle)
  double t = 3;
  for (int i = 0; i < 4; ++i) stats.Add(Pack730(3, 141, 128), t += 0.1);
  stats.Add(Pack730(4, 129, 127, 800, 30), t += 0.1);
  stats.Add(Pack730(9, 118, 126, 6500, 95), t += 0.1);
  return stats;
}

TEST(CellPage, TheListShowsEachVisitedCellColouredByItsTrimAndMarksTheCurrentOne) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(2), test::FormFile::kShipped);
  const CellStatistics stats = ThreeCells();
  DrawCells(b.kit, stats, 0);
  const video::TextScreen& s = b.screen;
  EXPECT_EQ(Row(s, 3),
            " Fuel-trim cells by ECM cell                         G view F filter Space new")
      << test::ScreenDump(s);
  EXPECT_EQ(Row(s, 4),
            " Cell Samples    BLM    INT Trim % Knock Cell Samples    BLM    INT Trim % Knock");
  EXPECT_EQ(Row(s, 5), "    3       4  141.0  128.0  +10.2     0");
  EXPECT_EQ(Row(s, 6), "    4       1  129.0  127.0   +0.0     0");  // -0.006 %
  EXPECT_EQ(Row(s, 7), " >  9       1  118.0  126.0   -9.3     0");
  EXPECT_EQ(Row(s, 8), "");
  EXPECT_EQ(Row(s, 23), " Dropped: [x] Closed loop 0  [x] Learning 0  [x] Coolant >= 70 C 0");
  EXPECT_EQ(Row(s, 24),
            "          [x] Throttle step <= 2 % 1  [x] 2 s in closed loop 0  Samples 6 of 7");
  // Lean, near zero and rich each in their own colours; the current cell in another.
  const auto attr = [&](int row, int column) { return s.At(row, column).attr; };
  EXPECT_NE(attr(5, 30), attr(6, 30));
  EXPECT_NE(attr(7, 30), attr(6, 30));
  EXPECT_NE(attr(5, 30), attr(7, 30));
  EXPECT_EQ(attr(6, 30), attr(6, 15)) << "near zero in the page's letters";
  EXPECT_NE(attr(7, 3), attr(6, 3)) << "the current cell stands out";

  // Drawn again with nothing new, nothing is written.
  const std::uint64_t generation = s.Generation();
  DrawCells(b.kit, stats, 0);
  EXPECT_EQ(s.Generation(), generation);
}

TEST(CellPage, TheGridShowsTrimAndSamplesByRpmAndLoadHighestLoadOnTop) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(2), test::FormFile::kShipped);
  const CellStatistics stats = ThreeCells();
  DrawCells(b.kit, stats, 1);
  const video::TextScreen& s = b.screen;
  EXPECT_EQ(Row(s, 3),
            " Fuel-trim cells by RPM x100 and MAP kPa             G view F filter Space new")
      << test::ScreenDump(s);
  EXPECT_EQ(Row(s, 4), " MAP kPa   4   8  12  16  20  24  28  32  36  40  44  48  52  56  60  64");
  // Row 100 kPa on top: 6500 RPM at 95 kPa is in the last column of the 90 kPa row.
  EXPECT_EQ(Row(s, 5), "   100");
  EXPECT_EQ(Row(s, 7), "    90                                                              -9.3");
  EXPECT_EQ(s.RowText(8).substr(68, 4), "   1");
  // 2000 RPM, 50 kPa: the column of 2000, the row of 50.
  EXPECT_EQ(s.RowText(15).substr(24, 4), " +10");
  EXPECT_EQ(s.RowText(16).substr(24, 4), "   4");
  EXPECT_EQ(s.RowText(16).substr(28, 4), "   .");
  // 800 RPM, 30 kPa.
  EXPECT_EQ(s.RowText(19).substr(12, 4), "+0.0");
  EXPECT_NE(s.At(8, 70).attr, s.At(16, 26).attr) << "the current cell's count stands out";
}

TEST(CellPage, KeysSwitchTheViewToggleAFilterAndStartAfreshOnLiveOfflinePacks) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(3, 0.25f), test::FormFile::kShipped);  // the LT1: two banks
  b.Key("3", 1500);                                                 // its own digit: stays
  b.Key("G", 500);
  b.Key("G", 500);
  b.Key("G", 500);  // back to the list
  b.Key("F", 500);
  b.Key("1", 500);  // closed loop off
  b.Key(" ", 500);
  b.Key("\x1b", 500);
  const std::vector<int> run = b.RunPages(3);
  EXPECT_EQ(run, std::vector<int>{3});
  EXPECT_NE(Row(b.Seen(0), 1).find("Page 3/5"), std::string::npos) << test::ScreenDump(b.Seen(0));
  EXPECT_EQ(Row(b.Seen(1), 3).substr(0, 51), " Fuel-trim cells by ECM cell: left bank, right bank");
  const std::string samples = Row(b.Seen(1), 24);
  EXPECT_NE(samples.find("Samples 0 of "), std::string::npos) << samples;
  EXPECT_EQ(samples.find("of 0"), std::string::npos) << "the offline packs came in: " << samples;
  EXPECT_EQ(Row(b.Seen(2), 3).substr(0, 51), " Fuel-trim cells by RPM x100 and MAP kPa, Left bank");
  EXPECT_EQ(Row(b.Seen(3), 3).substr(0, 52),
            " Fuel-trim cells by RPM x100 and MAP kPa, Right bank");
  EXPECT_EQ(Row(b.Seen(4), 3).substr(0, 28), " Fuel-trim cells by ECM cell");
  EXPECT_NE(b.Seen(5).RowText(10).find("1 = on  Closed loop"), std::string::npos)
      << test::ScreenDump(b.Seen(5));
  EXPECT_NE(Row(b.Seen(6), 23).find("[ ] Closed loop"), std::string::npos)
      << test::ScreenDump(b.Seen(6));
  EXPECT_FALSE(b.program.cells.Filters.IsOn(decode::CellFilter::kClosedLoop));
  EXPECT_EQ(b.kit.MessageText, "STOP");
}

// A Brief log replayed has no raw bytes: page 3 reads its records by their values (BLM,
// INT, cell, RPM, MAP, coolant, closed loop), each record once, and the learn bit it cannot
// know drops none.
TEST(CellPage, ABriefLogsReplayIsReadByItsValues) {
  test::ProgramFixture b;
  std::string text = "Date :12-21-2026 Time :10:00:00, 730, small\r\nElapsed(s)";
  for (int v = 64; v <= 88; ++v) text += ",V" + std::to_string(v);
  text += "\r\n";
  for (int i = 0; i < 40; ++i) {
    decode::ValueSlots v{};
    util::At(v, decode::kEngineSpeedValue) = 2000;
    util::At(v, decode::kThrottleValue) = 10;
    util::At(v, decode::kCoolantTempValue) = 190;
    util::At(v, decode::tpi::kBlmCellValue) = 3;
    util::At(v, decode::tpi::kBlockLearnValue) = 141;
    util::At(v, decode::tpi::kIntegratorValue) = 128;
    util::At(v, decode::kClosedLoopValue) = 1;
    util::At(v, decode::ecm730::kManifoldPressureValue) = 50;
    text += std::to_string(0.25 * i);
    for (int n = 64; n <= 88; ++n) text += "," + std::to_string(util::At(v, n));
    text += "\r\n";
  }
  const std::filesystem::path log = b.dir / "drive.csv";
  std::ofstream(log, std::ios::binary) << text;
  std::string error;
  const std::unique_ptr<link::ReplaySource> source =
      link::ReplaySource::Open(log, 1, b.clock, error);
  ASSERT_NE(source, nullptr) << error;
  b.Start(test::PageSettings(2, 0.25f), test::FormFile::kShipped);
  b.Cycle().source = source.get();
  b.Key(" ", 9000);  // the page once the whole log has come
  b.Key("\x1b", 500);
  EXPECT_EQ(b.RunPages(3), std::vector<int>{3});
  const video::TextScreen& s = b.Seen(0);
  // The first pack has no throttle step before it; 2 s in closed loop drop 8 more.
  EXPECT_EQ(Row(s, 5).substr(0, 34), " >  3      27  141.0  128.0  +10.2") << test::ScreenDump(s);
  EXPECT_NE(Row(s, 23).find("[x] Learning n/a"), std::string::npos) << test::ScreenDump(s);
  EXPECT_NE(Row(s, 24).find("Samples 27 of 36"), std::string::npos) << test::ScreenDump(s);
}

}  // namespace
}  // namespace gmecm::pages
