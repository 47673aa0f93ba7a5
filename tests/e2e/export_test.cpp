// `gmecm export` of logs the program's own logging code wrote, read back the way users
// read them: pandas and Python's csv module.

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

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
  EXPECT_TRUE(
      test::ReadText(dir / "tidy.csv").starts_with("Time,Elapsed (s),Engine speed (RPM)\n"));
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
            "Time,Elapsed (s),Engine speed (RPM)\n2026-12-21T10:00:01.000,1.0000,800\n"
            "2026-12-21T10:00:02.000,2.0000,800\n2026-12-21T10:00:03.000,3.0000,800\n");
}

}  // namespace
}  // namespace gmecm::shell
