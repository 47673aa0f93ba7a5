// Ground truth for the fuel-trim cells: ten minutes of the virtual ECM's drive with a known
// fuel error per cell and knock in known cells, its packs decoded and logged by the
// program's own code as a Full log, and `gmecm cells` on that log: every visited cell's
// combined correction within one count of the error the ECM was given, and knock where it
// was put. The virtual ECM's closed loop (src/sim/engine_model) knows nothing of the
// program's decoding, so this checks the program's reading of the trims against an engine, not
// against itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decode/data_pack.hpp"
#include "shell/cells_command.hpp"
#include "support/emulator.hpp"
#include "support/program_fixture.hpp"
#include "util/one_based.hpp"

namespace gmecm::shell {
namespace {

constexpr double kDriveSeconds = 600;

// The fuel error the ECM is given (percent short, per cell) and the knock cells.
const std::map<int, double> kFuelError = {{0, 6},  {1, -4}, {4, 3},   {5, 8},  {8, -6},
                                          {9, -7}, {12, 9}, {13, -9}, {14, 5}, {15, -3}};
const std::map<int, double> kKnock = {{13, 2}, {15, 5}};
// The '93 LT1's right bank runs off by another error in each cell, so that a bank read as
// the other shows.
double RightBankError(double left) {
  return left == 0 ? 4 : -left / 2;
}

// "C:V,..."; with `banks` 2, "C:L/R,..." with the right bank's error after the slash.
std::string TableText(const std::map<int, double>& table, int banks = 1) {
  std::string text;
  for (const auto& [cell, value] : table) {
    text += (text.empty() ? "" : ",") + std::to_string(cell) + ":" + std::to_string(value);
    if (banks > 1) text += "/" + std::to_string(RightBankError(value));
  }
  return text;
}

// Cells 0..15 without an entry have no error on the left bank, 4 % on the right.
std::map<int, double> WithEveryCell(const std::map<int, double>& table) {
  std::map<int, double> all = table;
  for (int cell = 0; cell < 16; ++cell) all.emplace(cell, 0);
  return all;
}

std::vector<std::vector<std::string>> CsvRows(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> row;
    std::stringstream items(line);
    for (std::string item; std::getline(items, item, ',');) row.push_back(item);
    rows.push_back(row);
  }
  return rows;
}

TEST(CellsGroundTruth, TenMinutesOfTheVirtualEcmsDriveGiveBackItsFuelErrorAndKnockCells) {
  NEED_EMULATOR();
  struct Case {
    const char* ecm;
    float ecm_type;
    int banks;
  };
  for (const Case& c : {Case{"165", 1, 1}, Case{"730", 2, 1}, Case{"lt1", 3, 2}}) {
    SCOPED_TRACE(c.ecm);
    const auto packs =
        test::DumpDrive({"--ecm", c.ecm, "--drive", "--fuel-error",
                         TableText(c.banks > 1 ? WithEveryCell(kFuelError) : kFuelError, c.banks),
                         "--knock", TableText(kKnock)},
                        kDriveSeconds);
    ASSERT_EQ(packs.size(), 6001u);

    // The packs as the cycle decodes and logs them, one every 0.1 s.
    test::ProgramFixture f;
    config::Settings s = test::FixtureSettings(c.ecm_type, "GM122101.csv");
    s.LogSize = 1;  // Full: the learn bit and the LT1's two integrators
    s.DiskBufferSize = 50;
    f.Prepare(s, test::FormFile::kShipped);
    ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
    ASSERT_EQ(f.StartLogging(), "");
    for (const auto& pack : packs) {
      for (int n = 1; n <= 63; ++n)
        util::At(f.program.decode.ValueTable, n) = pack[static_cast<std::size_t>(n - 1)];
      decode::DecodeDataPack(f.program.decode,
                             std::span<const int>(f.program.forms.StatusBytes).subspan(1),
                             f.program.settings, f.program.pages.PaceClock, {});
      ASSERT_EQ(f.LogCycle(0.1f), "");
    }
    ASSERT_EQ(f.StopLogging(), "");

    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_EQ(RunCells({"GM122101.csv", "--csv", "cells.csv"}, f.dir.path(), out, err),
              kCellsExitOk);
    std::fclose(out);
    std::fclose(err);

    const auto rows = CsvRows(f.dir / "cells.csv");
    ASSERT_GT(rows.size(), 1u);
    const std::size_t place = c.banks > 1 ? 1 : 0;  // the Bank column comes first
    std::set<std::pair<std::string, int>> with_error, knocked, visited;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      const std::vector<std::string>& row = rows[r];
      ASSERT_GE(row.size(), place + 6);
      const std::string bank = place > 0 ? row[0] : "";
      const int cell = std::stoi(row[place]);
      const int samples = std::stoi(row[place + 1]);
      const long knock = std::stol(row[place + 5]);
      SCOPED_TRACE(bank + " cell " + std::to_string(cell));
      visited.insert({bank, cell});
      if (knock > 0) knocked.insert({bank, cell});
      if (samples == 0) continue;
      const double trim = std::stod(row[place + 4]);
      const auto given = kFuelError.find(cell);
      const double left = given == kFuelError.end() ? 0 : given->second;
      const double error = bank == "Right" ? RightBankError(left) : left;
      // In counts of BLM x INT / 128: what the ECM settled at against what it was given.
      EXPECT_NEAR(128 * (1 + trim / 100), 128 * (1 + error / 100), 1) << samples << " samples";
      if (error != 0) with_error.insert({bank, cell});
    }
    EXPECT_GE(with_error.size(), static_cast<std::size_t>(3 * c.banks))
        << "the drive visits cells with an error";
    std::set<std::pair<std::string, int>> knock_cells;
    for (const auto& [bank, cell] : visited)
      if (kKnock.count(cell) > 0) knock_cells.insert({bank, cell});
    EXPECT_FALSE(knock_cells.empty()) << "the drive visits a knock cell";
    EXPECT_EQ(knocked, knock_cells);
  }
}

}  // namespace
}  // namespace gmecm::shell
