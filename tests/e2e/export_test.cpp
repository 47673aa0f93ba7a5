// `gmecm export` of logs the program's own logging code wrote, read back the way users
// read them: pandas and Python's csv module.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/program_fixture.hpp"
#include "support/temp_dir.hpp"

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
      const std::string exported = Output(std::string(GMECM_BINARY) + " export '" + log + "' -o '" +
                                          out + "' 2>&1; echo rc=$?");
      EXPECT_TRUE(exported.ends_with("rc=0")) << exported;
      EXPECT_EQ(Output(python + " '" + (scratch / "read_export.py").string() + "' '" + out + "' " +
                       std::to_string(records) + " 2>&1"),
                "ok");
    }
  }
}

}  // namespace
}  // namespace gmecm::shell
