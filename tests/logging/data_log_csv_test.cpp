// Data logs written by the program with the shipped form files open in the tools people
// analyse them with: Python's csv module and pandas, one row per record with every column
// of the header.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <string>

#include "support/program_fixture.hpp"
#include "support/shell_command.hpp"
#include "util/one_based.hpp"

namespace gmecm::logging {
namespace {

// The Python with pandas that Debian installs, or the first python3 on the PATH.
std::string FindPython() {
  if (::access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  FILE* p = ::popen("command -v python3 2>/dev/null", "r");
  if (p == nullptr) return {};
  char buf[4096] = {};
  const bool found = std::fgets(buf, sizeof buf, p) != nullptr;
  ::pclose(p);
  std::string path = found ? buf : "";
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

// Checks each "path:columns" argument: line 1 is the preamble, line 2 the column names,
// every other non-empty line a record with that many columns; pandas reads the records
// as numbers, without gaps.
constexpr const char* kCheck = R"(
import csv, sys
import pandas as pd
for arg in sys.argv[1:]:
    path, columns = arg.rsplit(':', 1)
    columns = int(columns)
    with open(path, newline='') as f:
        rows = list(csv.reader(f))[1:]
    records = [r for r in rows[1:] if r]
    wrong = [i for i, r in enumerate(rows) if r and len(r) != columns]
    frame = pd.read_csv(path, skiprows=1)
    problems = []
    if wrong: problems.append('csv rows with other column counts: %s' % wrong)
    if frame.shape != (len(records), columns): problems.append('pandas shape %s' % (frame.shape,))
    if frame.isna().any().any(): problems.append('pandas found gaps')
    if not all(k in 'fi' for k in frame.dtypes.map(lambda t: t.kind)): problems.append('non-numeric columns')
    print(path.rsplit('/', 1)[-1], 'ok' if not problems else problems)
)";

TEST(DataLogCsv, LogsOpenInCsvAndPandasWithEveryColumnOnEveryRecord) {
  const std::string python = FindPython();
  if (python.empty()) GTEST_SKIP() << "python3 is not installed";

  const struct {
    float ecm_type;
    float log_size;
    int columns;
  } cases[] = {{1, 1, 217}, {2, 1, 249}, {3, 1, 241}, {2, 0, 26}};
  std::vector<std::unique_ptr<test::ProgramFixture>> fixtures;
  std::string arguments;
  std::string expected;
  for (const auto& c : cases) {
    config::Settings s = test::FixtureSettings(c.ecm_type, "GM122101.csv");
    s.LogSize = c.log_size;
    s.DatalogMode = 1;  // two runs in one file, each closed by an empty line
    s.DiskBufferSize = 4;
    test::ProgramFixture& f = *fixtures.emplace_back(std::make_unique<test::ProgramFixture>());
    f.Prepare(s, test::FormFile::kShipped);
    ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
    for (int run = 0; run < 2; ++run) {
      ASSERT_EQ(f.StartLogging(), "");
      for (int record = 0; record < 7; ++record) {
        // Raw bytes over their whole range; computed values within their pictures.
        for (int slot = 1; slot <= 63; ++slot)
          util::At(f.program.decode.ValueTable, slot) =
              static_cast<float>((slot * 37 + record * 11) % 256);
        for (int slot = 64; slot <= 88; ++slot)
          util::At(f.program.decode.ValueTable, slot) =
              test::FittingValue(util::At(f.program.forms.ValuePictures, slot - 63), slot + record);
        ASSERT_EQ(f.LogCycle(), "");
      }
      ASSERT_EQ(f.StopLogging(), "");
    }
    const std::filesystem::path path = f.dir / "GM122101.csv";
    arguments += " '" + path.string() + ":" + std::to_string(c.columns) + "'";
    expected += "GM122101.csv ok\n";
  }
  const test::ScriptRun check = test::RunPythonCheck(python, kCheck, arguments);
  ASSERT_NE(check.status, -1) << python << " did not start";
  const std::string& output = check.output;
  const int status = check.status;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_EQ(output, expected);
}

}  // namespace
}  // namespace gmecm::logging
