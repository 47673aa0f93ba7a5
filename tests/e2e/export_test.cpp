// `gmecm export` of logs the program's own logging code wrote, read back the way users
// read them: pandas and Python's csv module.

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/program_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_label.hpp"

namespace gmecm::shell {
namespace {

// Checks the export with pandas (numeric columns but Time, which parses as dates) and with
// the csv module (one header, rows of its width); prints "ok" or what was wrong.
constexpr const char* kReader = R"(import csv, sys
import pandas as pd
path, rows = sys.argv[1], int(sys.argv[2])
frame = pd.read_csv(path)
problems = []
if len(frame) != rows: problems.append("pandas read %d rows, not %d" % (len(frame), rows))
for name in frame.columns:
    if name == "Time":
        pd.to_datetime(frame[name], format="%Y-%m-%dT%H:%M:%S.%f")
    elif not pd.api.types.is_numeric_dtype(frame[name]):
        problems.append("column %r is %s" % (name, frame[name].dtype))
with open(path, newline="") as f:
    table = list(csv.reader(f))
if len(table) != rows + 1: problems.append("csv read %d lines, not %d" % (len(table), rows + 1))
if any(len(r) != len(table[0]) for r in table): problems.append("rows of another width")
if len(set(table[0])) != len(table[0]): problems.append("a column name twice")
print("ok" if not problems else "; ".join(problems))
)";

// The first Python that has pandas: the one on the PATH, or the system's (the Debian package).
std::string PythonWithPandas() {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    const std::string command = std::string(python) + " -c 'import pandas' >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) return python;
  }
  return {};
}

std::string Output(const std::string& command) {
  test::RequireLabel("runs a program", {"e2e"});
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

TEST(Export, PandasAndTheCsvModuleReadTheExportOfEveryKindOfLog) {
  const std::string python = PythonWithPandas();
  if (python.empty()) GTEST_SKIP() << "python3 with pandas is not installed";
  test::TempDir scratch;
  { std::ofstream(scratch / "read_export.py") << kReader; }
  for (int ecm_type : {1, 2, 3}) {
    for (float log_size : {1.0f, 0.0f}) {
      SCOPED_TRACE(testing::Message()
                   << "ECM type " << ecm_type << (log_size == 1 ? " Full" : " Brief"));
      test::ProgramFixture f;
      config::Settings s = test::FixtureSettings(static_cast<float>(ecm_type), "GM122101.csv");
      s.LogSize = log_size;
      f.Start(s, test::FormFile::kShipped);
      ASSERT_EQ(f.StartLogging(), "");
      f.Turns(0.05f, 3.0f);
      ASSERT_EQ(f.StopLogging(), "");
      const int records = f.LogRecords("GM122101.csv");
      ASSERT_GT(records, 5);

      const std::string log = (f.dir / "GM122101.csv").string();
      const std::string out = (scratch / "tidy.csv").string();
      // (each kind's export replaces the one before: --force)
      const std::string exported = Output(std::string(GMECM_BINARY) + " export '" + log + "' -o '" +
                                          out + "' --force 2>&1; echo rc=$?");
      EXPECT_TRUE(exported.ends_with("rc=0")) << exported;
      EXPECT_EQ(Output(python + " '" + (scratch / "read_export.py").string() + "' '" + out + "' " +
                       std::to_string(records) + " 2>&1"),
                "ok");
    }
  }
}

// A small log the program could have written.
std::string SmallLog(int records) {
  std::string log =
      "Date :12-21-2026 Time :10:00:00, 730, small\r\nElapsed(s),Engine speed RPM\r\n";
  for (int i = 1; i <= records; ++i) log += "     " + std::to_string(i) + ".0000,  800\r\n";
  return log;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  test::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// `gmecm export ARGS` in `dir`, its stderr and exit status ("...\nrc=N"); stdout goes where
// `out` says.
std::string Export(const test::TempDir& dir, const std::string& args,
                   const std::string& out = ">/dev/null") {
  return Output("cd '" + dir.path().string() + "' && " + GMECM_BINARY + " export " + args +
                " 2>&1 " + out + " </dev/null; echo rc=$?");
}

TEST(Export, WhatIsNotARegularFileIsRefusedAtOnceInWords) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0644), 0);  // nobody writes to it
  std::filesystem::create_directory(dir / "folder.csv");
  const struct {
    std::string log, words;
  } cases[] = {
      {"/dev/zero", "Cannot read /dev/zero: it is a device, not a file"},
      {"pipe.csv", "pipe.csv: it is a named pipe, not a file"},
      {"folder.csv", "folder.csv: it is a folder, not a file"},
      {"none.csv", "none.csv: file not found"},
  };
  for (const auto& c : cases) {
    const std::string said = Export(dir, c.log);
    EXPECT_NE(said.find(c.words), std::string::npos) << said;
    EXPECT_TRUE(said.ends_with("rc=1")) << said;
  }
}

TEST(Export, AWriteThatFailsIsToldWithExitStatusOne) {
  test::TempDir dir;
  WriteText(dir / "GM122101.csv", SmallLog(3));
  const std::string said = Export(dir, "GM122101.csv", ">/dev/full");
  EXPECT_EQ(said, "gmecm export: cannot write to standard output: the disk is full\nrc=1");
}

// Neither -o nor standard output may be the log itself, under any name; the log stays whole.
TEST(Export, TheLogItselfIsNeverWrittenOver) {
  test::TempDir dir;
  const std::string log = SmallLog(3);
  WriteText(dir / "GM122101.csv", log);
  std::filesystem::create_hard_link(dir / "GM122101.csv", dir / "same.csv");
  for (const std::string& args :
       {std::string("GM122101.csv -o GM122101.csv --force"),
        std::string("same.csv -o GM122101.csv"), std::string("GM122101.csv -o same.csv --force")}) {
    const std::string said = Export(dir, args);
    EXPECT_NE(said.find("itself: the export does not write over its own log"), std::string::npos)
        << args << ": " << said;
    EXPECT_TRUE(said.ends_with("rc=1")) << said;
  }
  const std::string said = Export(dir, "GM122101.csv", ">>GM122101.csv");
  EXPECT_NE(said.find("standard output is the log GM122101.csv itself"), std::string::npos) << said;
  EXPECT_EQ(test::ReadText(dir / "GM122101.csv"), log);
}

TEST(Export, AnEarlierExportIsReplacedOnlyWithForceAndOtherFilesNever) {
  test::TempDir dir;
  WriteText(dir / "GM122101.csv", SmallLog(3));
  WriteText(dir / "tidy.csv", "Time,Elapsed (s)\nold\n");
  WriteText(dir / "mine.csv", "a,b\n1,2\n");
  std::string said = Export(dir, "GM122101.csv -o tidy.csv");
  EXPECT_EQ(said, "gmecm export: tidy.csv is there already: add --force to replace it\nrc=1");
  EXPECT_EQ(test::ReadText(dir / "tidy.csv"), "Time,Elapsed (s)\nold\n");
  said = Export(dir, "GM122101.csv -o mine.csv --force");
  EXPECT_NE(said.find("it is a file the program did not write, which is kept"), std::string::npos)
      << said;
  EXPECT_EQ(test::ReadText(dir / "mine.csv"), "a,b\n1,2\n");
  said = Export(dir, "GM122101.csv -o tidy.csv --force");
  EXPECT_EQ(said, "rc=0");
  EXPECT_EQ(test::Lines(test::ReadText(dir / "tidy.csv")).size(), 1u);  // one LF-ended text
  EXPECT_TRUE(test::ReadText(dir / "tidy.csv")
                  .starts_with("Time,Elapsed (s),Engine speed (RPM),Mark,Gap (s)\n"));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"GM122101.csv", "mine.csv", "tidy.csv"}));
}

// A log whose writer was killed ends in half a record: its whole records are copied, and the
// cut is told (exit status 0, as gmecm plot draws what comes before it).
TEST(Export, ALogCutShortIsCopiedUpToTheCutWithAWarning) {
  test::TempDir dir;
  WriteText(dir / "GM122101.csv", SmallLog(3) + "     4.00");
  const std::string said = Export(dir, "GM122101.csv -o tidy.csv");
  EXPECT_EQ(said,
            "gmecm export: GM122101.csv: line 6: the last record is cut short; the 3 records "
            "before it are exported\nrc=0");
  EXPECT_EQ(test::ReadText(dir / "tidy.csv"),
            "Time,Elapsed (s),Engine speed (RPM),Mark,Gap (s)\n"
            "2026-12-21T10:00:01.000,1.0000,800,,\n2026-12-21T10:00:02.000,2.0000,800,,\n"
            "2026-12-21T10:00:03.000,3.0000,800,,\n");
}

// Reads an MSL copy as the format is described (tab-separated; two quoted title lines, a
// names row, a units row of its width, rows of numbers or empty cells, "MARK nnn - " lines),
// and with pandas (sep="\t", the title lines and the units row skipped, the MARK lines
// dropped); prints "ok" or what was wrong.
constexpr const char* kMslReader = R"(import sys
import pandas as pd
path, rows = sys.argv[1], int(sys.argv[2])
lines = open(path, newline="").read().split("\n")
problems = []
if lines[-1] != "": problems.append("no line end at the end")
lines = lines[:-1]
if not (lines[0].startswith('"') and lines[0].endswith('"')): problems.append("title 1")
if not lines[1].startswith('"Capture Date: '): problems.append("title 2")
names, units = lines[2].split("\t"), lines[3].split("\t")
if names[0] != "Time" or units[0] != "s": problems.append("Time first: %r %r" % (names[0], units[0]))
if len(units) != len(names): problems.append("%d units for %d names" % (len(units), len(names)))
data, marks, last = 0, 0, -1.0
for line in lines[4:]:
    if line.startswith("MARK "):
        marks += 1
        if line[5:8] != "%03d" % marks or line[8:11] != " - ": problems.append("marker " + line)
        continue
    cells = line.split("\t")
    if len(cells) != len(names): problems.append("a row of %d cells" % len(cells)); break
    for c in cells:
        if c != "": float(c)
    if float(cells[0]) < last: problems.append("Time goes back")
    last = float(cells[0])
    data += 1
if data != rows: problems.append("%d rows, not %d" % (data, rows))
if abs(float(lines[4].split("\t")[0])) > 1e-9: problems.append("Time does not start at 0")
frame = pd.read_csv(path, sep="\t", skiprows=[0, 1, 3])
frame = frame[~frame["Time"].astype(str).str.startswith("MARK ")].apply(pd.to_numeric)
if len(frame) != rows: problems.append("pandas read %d rows, not %d" % (len(frame), rows))
if list(frame.columns) != names: problems.append("pandas names differ")
print("ok" if not problems else "; ".join(problems))
)";

TEST(Export, AnMslCopyOfEveryEcmTypeReadsAsItsFormatSays) {
  const std::string python = PythonWithPandas();
  if (python.empty()) GTEST_SKIP() << "python3 with pandas is not installed";
  test::TempDir scratch;
  { std::ofstream(scratch / "read_msl.py") << kMslReader; }
  for (int ecm_type : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "ECM type " << ecm_type);
    test::ProgramFixture f;
    config::Settings s = test::FixtureSettings(static_cast<float>(ecm_type), "GM122101.csv");
    s.LogSize = 1;
    f.Start(s, test::FormFile::kShipped);
    ASSERT_EQ(f.StartLogging(), "");
    f.Turns(0.05f, 3.0f);
    ASSERT_EQ(f.StopLogging(), "");
    const int records = f.LogRecords("GM122101.csv");
    const std::string out = (scratch / "copy.msl").string();
    const std::string exported =
        Output(std::string(GMECM_BINARY) + " export '" + (f.dir / "GM122101.csv").string() +
               "' -o '" + out + "' --force 2>&1; echo rc=$?");
    EXPECT_TRUE(exported.ends_with("rc=0")) << exported;
    EXPECT_EQ(Output(python + " '" + (scratch / "read_msl.py").string() + "' '" + out + "' " +
                     std::to_string(records) + " 2>&1"),
              "ok");
  }
}

// Several logs: each copy beside its log or in the folder -o names, said on stdout; an
// existing copy stays without --force and the other logs are still exported; standard
// output takes one log's copy only.
TEST(Export, SeveralLogsGetACopyEachAndAnExistingOneIsKept) {
  test::TempDir dir;
  WriteText(dir / "GM122101.csv", SmallLog(2));
  WriteText(dir / "GM122102.csv", SmallLog(3));
  std::filesystem::create_directory(dir / "out");
  WriteText(dir / "out" / "GM122101.msl", "\"gmecm export of an earlier copy\"\n");
  std::string said = Export(dir, "gm122101.CSV GM122102.csv", "");
  EXPECT_EQ(said, "GM122101-export.csv\nGM122102-export.csv\nrc=0");
  const std::string copy = test::ReadText(dir / "GM122102-export.csv");
  EXPECT_EQ(std::count(copy.begin(), copy.end(), '\n'), 4) << copy;
  said = Export(dir, "GM122101.csv GM122102.csv -o out --format msl", "");
  EXPECT_EQ(said,
            "gmecm export: out/GM122101.msl is there already: add --force to replace it\n"
            "out/GM122102.msl\nrc=1");
  EXPECT_EQ(test::ReadText(dir / "out" / "GM122101.msl"), "\"gmecm export of an earlier copy\"\n");
  said = Export(dir, "GM122101.csv GM122102.csv -o out --format msl --force", "");
  EXPECT_EQ(said, "out/GM122101.msl\nout/GM122102.msl\nrc=0");
  EXPECT_TRUE(
      test::ReadText(dir / "out" / "GM122101.msl").starts_with("\"gmecm export of GM122101.csv"));
  said = Export(dir, "GM122101.csv GM122102.csv -");
  EXPECT_NE(said.find("standard output takes one log's copy"), std::string::npos) << said;
  EXPECT_TRUE(said.ends_with("rc=2")) << said;
  said = Export(dir, "GM122101.csv GM122102.csv -o one.csv");
  EXPECT_NE(said.find("several logs go into a folder"), std::string::npos) << said;
  // "-" is standard output, as no -o is for one log.
  said = Export(dir, "GM122102.csv - --format msl", "");
  EXPECT_TRUE(said.starts_with("\"gmecm export of GM122102.csv")) << said;
  EXPECT_TRUE(said.ends_with("rc=0")) << said;
}

}  // namespace
}  // namespace gmecm::shell
