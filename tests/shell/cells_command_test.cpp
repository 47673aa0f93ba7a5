// `gmecm cells` on logs the program's own logging code wrote, in a temporary folder: the
// table and its CSV, held against pandas computing the same statistics from the same logs
// in its own way; appended runs, logs cut short, missing logs and logs of another type.
#include "shell/cells_command.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "decode/convert.hpp"
#include "support/command_run.hpp"
#include "support/program_fixture.hpp"
#include "support/shell_command.hpp"
#include "support/temp_dir.hpp"
#include "support/test_picture.hpp"
#include "util/one_based.hpp"

namespace gmecm::shell {
namespace {

using test::CommandRun;

CommandRun Cells(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  return test::RunCommand(RunCells, dir, args);
}

using test::ReadText;

// Where the drive's values go for each type: its slots of BLM and INT per bank, cell,
// load, and the learn byte.
struct TypeSlots {
  float ecm_type;
  std::vector<std::pair<int, int>> banks;  // BLM slot, INT slot
  int cell, load, learn_byte;
};
const TypeSlots k165 = {1, {{76, 77}}, 75, 65, 63};
const TypeSlots k730 = {2, {{76, 77}}, 75, 87, 63};
const TypeSlots kLt1 = {3, {{76, 36}, {77, 37}}, 78, 87, 19};

// A made-up drive through a handful of cells, in and out of closed loop, warming up, with
// throttle steps, learning off now and then and a knock counter that rolls over. `n` is
// the pack's number; the values stay within their pictures.
void DrivePack(decode::ValueSlots& v, const TypeSlots& t, int n) {
  const int phase = n / 7;
  for (int slot = 1; slot <= 63; ++slot)
    util::At(v, slot) = static_cast<float>((slot * 5 + n) % 200);
  util::At(v, t.learn_byte) = (n % 11 == 3) ? 0 : 2;
  util::At(v, decode::kEngineSpeedValue) = static_cast<float>(800 + (phase % 6) * 450);
  util::At(v, decode::kThrottleValue) = static_cast<float>((phase % 5) * 7 + (n % 3 == 0 ? 3 : 0));
  util::At(v, decode::kCoolantTempValue) = static_cast<float>(120 + n);  // F: 70 C at n 38
  util::At(v, decode::kKnockCountsValue) = static_cast<float>((n * 9) % 256);
  util::At(v, decode::kKnockRetardValue) = static_cast<float>(n % 13) / 2;
  util::At(v, decode::kClosedLoopValue) = (n % 40 < 5) ? 0 : 1;
  util::At(v, t.cell) = static_cast<float>(phase % 6 + (phase % 4) * 3);
  util::At(v, t.load) = static_cast<float>(25 + (phase % 7) * 9);
  float blm = 118 + static_cast<float>((phase * 7 + n) % 25);
  for (const auto& [blm_slot, int_slot] : t.banks) {
    util::At(v, blm_slot) = blm;
    util::At(v, int_slot) = static_cast<float>(122 + (n * 5) % 13);
    blm += 3;
  }
}

// Writes a Full log of `packs` packs in `runs` runs (append mode) in `f`'s folder.
std::filesystem::path WriteDriveLog(test::ProgramFixture& f, const TypeSlots& t, int packs,
                                    int runs, float log_size = 1) {
  config::Settings s = test::FixtureSettings(t.ecm_type, "GM122101.csv");
  s.LogSize = log_size;
  s.DatalogMode = 1;
  s.DiskBufferSize = 8;
  f.Prepare(s, test::FormFile::kShipped);
  EXPECT_EQ(f.LoadFormsAndOpenLog(), "");
  int n = 0;
  for (int run = 0; run < runs; ++run) {
    EXPECT_EQ(f.StartLogging(), "");
    for (int i = 0; i < packs / runs; ++i) {
      DrivePack(f.program.decode.ValueTable, t, n++);
      EXPECT_EQ(f.LogCycle(0.125f), "");
    }
    EXPECT_EQ(f.StopLogging(), "");
  }
  return f.dir / "GM122101.csv";
}

std::string FindPython() {
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "";
}

// The statistics computed by pandas from the log itself, run by run, with the same
// filters, held against the command's CSV to its printed precision.
constexpr const char* kPandasCheck = R"(
import sys
import numpy as np, pandas as pd
log, table, learn_byte, banks, cell, load, grid = sys.argv[1:8]
learn_byte, cell, load = int(learn_byte), int(cell), int(load)
banks = [tuple(int(x) for x in b.split(':')) for b in banks.split(',')]
lines = open(log, newline='').read().split('\r\n')
runs = [[]]
for line in lines:
    if line.startswith('Elapsed'): continue
    if line.startswith('Date :') or line.strip() == '':
        if runs[-1]: runs.append([])
        continue
    runs[-1].append([float(x) for x in line.split(',')])
frames = []
for r in runs:
    if not r: continue
    a = np.array(r); n = a.shape[1]
    v = lambda slot: pd.Series(a[:, n - 25 + slot - 64])
    raw = lambda b: pd.Series(a[:, b])
    t = pd.Series(a[:, 0])
    closed = v(86) == 1
    learn = (raw(learn_byte).astype(int) & 2) != 0
    warm = (v(70) - 32) * 5 / 9 >= 70
    steady = v(68).diff().abs() <= 2
    entry = closed & ~closed.shift(1, fill_value=False)
    since = t.where(entry).ffill()
    settled = ~closed | (t - since >= 2)
    sample = closed & learn & warm & steady & settled
    knock = (v(72) - v(72).shift(1)).mod(256).fillna(0)
    rpm_col = np.clip(np.floor(v(64) / 400) - 1, 0, 15)
    first, step = (0, 10) if load == 65 else (20, 10)
    load_row = np.clip(np.floor((v(load) - first) / step), 0, 8)
    for i, (blm, integ) in enumerate(banks):
        b, it = v(blm), (raw(integ) if integ < 64 else v(integ))
        frames.append(pd.DataFrame({'Bank': i, 'Cell': v(cell).astype(int),
            'RPM': ((rpm_col + 1) * 400).astype(int), 'Load': first + load_row * step,
            'sample': sample, 'BLM': b.where(sample), 'INT': it.where(sample),
            'Trim': ((b * it / 16384 - 1) * 100).where(sample),
            'Knock': knock, 'Retard': v(73)}))
d = pd.concat(frames)
keys = ['Bank', 'Cell'] if grid == 'ecm' else ['Bank', 'RPM', 'Load']
g = d.groupby(keys).agg(Samples=('sample', 'sum'), BLM=('BLM', 'mean'), INT=('INT', 'mean'),
    Trim=('Trim', 'mean'), Knock=('Knock', 'sum'), Retard=('Retard', 'max')).reset_index()
ours = pd.read_csv(table)
if 'Bank' not in ours: ours.insert(0, 'Bank', 'Left')
ours['Bank'] = ours['Bank'].map({'Left': 0, 'Right': 1})
m = g.merge(ours, on=keys, how='outer', indicator=True, suffixes=('', '_ours'))
problems = []
if (m['_merge'] != 'both').any(): problems.append('cells on one side only: %d' % (m['_merge'] != 'both').sum())
if (m['Samples'] != m['Samples_ours']).any(): problems.append('samples differ')
for col, ours_col in (('BLM', 'BLM_ours'), ('INT', 'INT_ours'), ('Trim', 'Trim (%)')):
    diff = (m[col].round(2) - m[ours_col]).abs().fillna(0)
    if (diff > 0.0101).any() or (m[col].isna() != m[ours_col].isna()).any(): problems.append(col + ' differs')
if (m['Knock'] != m['Knock events']).any(): problems.append('knock differs')
if ((m['Retard'] - m['Knock retard (deg)']).abs() > 0.051).any(): problems.append('retard differs')
print('ok %d cells %d samples' % (len(m), m['Samples'].sum()) if not problems else problems)
)";

// pandas, computing the statistics in its own way from the same logs, agrees with the CSV
// of every ECM type and both groupings.
TEST(CellsCommand, PandasComputesTheSameStatisticsFromTheSameLog) {
  const std::string python = FindPython();
  if (python.empty()) GTEST_SKIP() << "python3 is not installed";
  struct Case {
    const char* name;
    TypeSlots type;
    const char* grid;
  };
  const Case cases[] = {{"165", k165, "ecm"},
                        {"730", k730, "ecm"},
                        {"730 grid", k730, "rpm-load"},
                        {"LT1", kLt1, "ecm"},
                        {"LT1 grid", kLt1, "rpm-load"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ProgramFixture f;
    const std::filesystem::path log = WriteDriveLog(f, c.type, 600, 2);
    const CommandRun run =
        Cells(f.dir.path(), {"GM122101.csv", "--grid", c.grid, "--csv", "cells.csv"});
    ASSERT_EQ(run.status, kCellsExitOk) << run.err;
    std::string banks;
    for (const auto& [blm, integrator] : c.type.banks)
      banks += (banks.empty() ? "" : ",") + std::to_string(blm) + ":" + std::to_string(integrator);
    const test::ScriptRun check = test::RunPythonCheck(
        python, kPandasCheck,
        "'" + log.string() + "' '" + (f.dir / "cells.csv").string() + "' " +
            std::to_string(c.type.learn_byte) + " " + banks + " " + std::to_string(c.type.cell) +
            " " + std::to_string(c.type.load) + " " + c.grid);
    ASSERT_NE(check.status, -1) << python << " did not start";
    ASSERT_NE(check.status, -1) << python << " did not start";
    const std::string& output = check.output;
    const int status = check.status;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_EQ(output.substr(0, 3), "ok ") << output << "\n" << ReadText(f.dir / "cells.csv");
    EXPECT_EQ(output.find(" 0 samples"), std::string::npos) << "the filters let some through";
  }
}

TEST(CellsCommand, PrintsTheTableAndWritesTheCsvHeaderPandasReads) {
  test::ProgramFixture f;
  WriteDriveLog(f, k730, 200, 1, 0);  // a Brief log: no learn bit; 201 records with the stop's
  const CommandRun run = Cells(f.dir.path(), {"GM122101.csv", "--csv", "cells.csv"});
  ASSERT_EQ(run.status, kCellsExitOk) << run.err;
  EXPECT_EQ(run.err, "");
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_TRUE(line.starts_with("ECM 730: 201 packs, ")) << run.out;
  std::getline(lines, line);
  EXPECT_NE(line.find("Learning (not in these logs)"), std::string::npos) << line;
  std::getline(lines, line);
  EXPECT_EQ(line,
            "  Cell  Samples     BLM     INT  Trim (%)  Knock events  Knock retard (deg)  BLM min"
            "  BLM max  INT min  INT max");
  const std::string csv = ReadText(f.dir / "cells.csv");
  EXPECT_TRUE(
      csv.starts_with("Cell,Samples,BLM,INT,Trim (%),Knock events,Knock retard (deg),"
                      "BLM min,BLM max,INT min,INT max\n"))
      << csv;

  // Run again, the table is replaced; a data log never is.
  EXPECT_EQ(Cells(f.dir.path(), {"GM122101.csv", "--csv", "cells.csv"}).status, kCellsExitOk);
  const std::string log = ReadText(f.dir / "GM122101.csv");
  const CommandRun over = Cells(f.dir.path(), {"GM122101.csv", "--csv", "GM122101.csv"});
  EXPECT_EQ(over.status, kCellsExitFailed);
  EXPECT_NE(over.err.find("data log"), std::string::npos) << over.err;
  EXPECT_EQ(ReadText(f.dir / "GM122101.csv"), log);

  // The picture: a PNG with lean cells on red, never over a file.
  for (const char* grid : {"ecm", "rpm-load"}) {
    SCOPED_TRACE(grid);
    const std::string png = std::string(grid) + ".png";
    ASSERT_EQ(Cells(f.dir.path(), {"GM122101.csv", "--grid", grid, "--png", png}).status,
              kCellsExitOk);
    const std::string bytes = ReadText(f.dir / png);
    std::string error;
    const test::RgbPicture picture = test::DecodePng(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(picture.width, 640);
    int lean = 0;  // this drive has lean cells (above +2 %) and no rich one
    for (const video::Rgb& pixel : picture.pixels) lean += pixel == video::kPcPalette[4] ? 1 : 0;
    EXPECT_GT(lean, 0);
    EXPECT_EQ(Cells(f.dir.path(), {"GM122101.csv", "--grid", grid, "--png", png}).status,
              kCellsExitFailed)
        << "a new file only";
  }

  // The coolant bound is settable: lower, fewer packs are dropped for it.
  const CommandRun cool = Cells(f.dir.path(), {"GM122101.csv", "--min-coolant", "40"});
  EXPECT_NE(cool.out.find("Coolant >= 40 C (dropped 0)"), std::string::npos) << cool.out;

  // With every filter off, every pack is a sample.
  const CommandRun all = Cells(f.dir.path(), {"GM122101.csv", "--no-filter"});
  EXPECT_TRUE(all.out.starts_with("ECM 730: 201 packs, 201 samples\n")) << all.out;
}

TEST(CellsCommand, LogsCutShortMissingOrOfAnotherTypeAreToldAndTheRestCounted) {
  test::ProgramFixture f;
  const std::filesystem::path log = WriteDriveLog(f, k730, 100, 1);
  // A copy cut in the middle of its last record, as a power cut leaves it.
  std::string text = ReadText(log);
  text.resize(text.size() - 40);
  { std::ofstream(f.dir / "GM122102.csv", std::ios::binary) << text; }
  test::ProgramFixture other;
  const std::filesystem::path lt1 = WriteDriveLog(other, kLt1, 50, 1);
  std::filesystem::copy_file(lt1, f.dir / "GM122103.csv");

  const CommandRun run =
      Cells(f.dir.path(), {"GM122101.csv", "GM122102.csv", "GM122103.csv", "missing.csv"});
  EXPECT_EQ(run.status, kCellsExitFailed);
  // 101 records each (the stop writes a closing one); the copy loses its last.
  EXPECT_TRUE(run.out.starts_with("ECM 730: 201 packs, ")) << run.out;
  EXPECT_NE(run.err.find("GM122102.csv: line 103: the last record is cut short"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("GM122103.csv: a log of the '93 LT1, but the logs before it are of the "
                         "ECM 730; left out"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("missing.csv"), std::string::npos) << run.err;

  struct Usage {
    std::vector<std::string> args;
    const char* says;
  };
  for (const Usage& u : {Usage{{}, "name the data logs"}, Usage{{"a.csv", "--grid", "x"}, "--grid"},
                         Usage{{"a.csv", "--csv"}, "--csv"}, Usage{{"a.csv", "--bogus"}, "bogus"},
                         Usage{{"a.csv", "--min-coolant", "hot"}, "--min-coolant"}}) {
    const CommandRun bad = Cells(f.dir.path(), u.args);
    EXPECT_EQ(bad.status, kCellsExitUsage);
    EXPECT_NE(bad.err.find(u.says), std::string::npos) << bad.err;
  }
  EXPECT_EQ(Cells(f.dir.path(), {"--help"}).status, kCellsExitOk);
}

}  // namespace
}  // namespace gmecm::shell
