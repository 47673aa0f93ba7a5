// `gmecm --replay` end to end: a drive logged by `gmecm log` from the virtual ECM (Full, of
// each ECM type), replayed by the real binary in tmux. The summary page shows the log's
// values at their times, and the log written during the replay holds the same records.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/app_session.hpp"
#include "support/case_name.hpp"
#include "support/emulator.hpp"
#include "support/log_process.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux_session.hpp"
#include "support/x_display.hpp"

namespace gmecm::test {
namespace {

// Turns the program's CSV logs and its tmux screen into comparable values, then checks a replay
// against its source twice: on the paused summary page, and record by record in the log the replay
// writes. The source log is made first, by a logger process on the emulator's line, and its text
// is stored under a new name in the folder the replay runs in. ReadLog parses both logs; PlaceOf
// tells which record the page stands on, and ShownValues gives the numbers to hold against it. The
// last test needs neither tmux nor the emulator: it checks exit status and output when a replay is
// refused.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Empty parts are kept, so "a,,b" gives three and fields stay in step with their columns. The last
// part is cut with end at npos, which substr clips to the rest of the text. The separator must not
// be empty, or the search would never advance.
std::vector<std::string> Split(const std::string& text, const std::string& by) {
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(by, at);
    parts.push_back(text.substr(at, end - at));
    if (end == std::string::npos) return parts;
    at = end + by.size();
  }
}

// Strips spaces only. A text of nothing but spaces returns early, because substr at npos would
// throw.
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct Log {
  std::vector<std::string> lines;
  std::vector<std::string> columns;               // the names of line 2
  std::vector<std::vector<std::string>> records;  // the fields of each record line
};

// With fewer than two lines, columns and records stay empty. Names are trimmed so that they can
// match the page's labels; record fields keep their padding.
Log ReadLog(const std::string& text) {
  Log log;
  log.lines = Split(text, "\r\n");
  if (log.lines.size() < 2) return log;
  for (const std::string& name : Split(log.lines[1], ",")) log.columns.push_back(Trim(name));
  // The closing line end leaves an empty last piece, which must not count as a record.
  for (std::size_t i = 2; i < log.lines.size(); ++i)
    if (!log.lines[i].empty()) log.records.push_back(Split(log.lines[i], ","));
  return log;
}

// Row 2 of a replay: "REPLAY drive.csv paused, 3.1 s, 29 records".
struct Place {
  // -1 marks a row that could not be read; it is below any count the test waits for, so waiting
  // goes on.
  double seconds = -1;
  int records = -1;
};

Place PlaceOf(const std::vector<std::string>& rows) {
  Place place;
  if (rows.size() < 2) return place;
  const std::string& row = rows[1];
  const std::size_t s = row.find(" s, "), r = row.find(" records");
  // Searching back from s finds the comma before the seconds: the one inside " s, " starts at s +
  // 2. In the row above that leaves "3.1" and "29".
  const std::size_t comma = row.rfind(", ", s);
  if (s == std::string::npos || r == std::string::npos || comma == std::string::npos) return place;
  place.seconds = std::stod(row.substr(comma + 2, s - comma - 2));
  place.records = std::stoi(row.substr(s + 4, r - s - 4));
  return place;
}

// The summary page's "<number> = <label>" pairs.
std::vector<std::pair<std::string, std::string>> ShownValues(const std::vector<std::string>& rows) {
  std::vector<std::pair<std::string, std::string>> shown;
  for (std::size_t r = 2; r < rows.size() && r < 16; ++r) {
    const std::string& row = rows[r];
    for (std::size_t at = row.find(" = "); at != std::string::npos; at = row.find(" = ", at + 3)) {
      // With no space before the number, start is npos and start + 1 wraps to 0, so the number
      // begins at the row's start.
      const std::size_t start = row.rfind(' ', at - 1);
      const std::string number = row.substr(start + 1, at - start - 1);
      // Two spaces end a label, so single spaces may stand inside it: "12.5 = A B  3 = C" gives
      // 12.5 for "A B" and 3 for "C".
      std::size_t end = row.find("  ", at + 3);
      if (end == std::string::npos) end = row.size();
      shown.emplace_back(number, Trim(row.substr(at + 3, end - at - 3)));
    }
  }
  return shown;
}

struct Ecm {
  std::string name;
  std::string type;  // as ecm-emulator and gmecm log take it
};

class ReplayOnRealTerminals : public testing::TestWithParam<Ecm> {};

TEST_P(ReplayOnRealTerminals, TmuxShowsTheLogsValuesAtTheirTimesAndTheReplaysLogEqualsIt) {
  NEED_EMULATOR();
  if (!ProgramThere("tmux")) GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
  const Ecm& ecm_type = GetParam();

  // The drive: six seconds of the virtual ECM's, every 0.1 s, Full.
  TempDir logged;
  std::string source_text;
  {
    Emulator ecm({"--ecm", ecm_type.type, "--drive"});
    ASSERT_FALSE(ecm.path().empty());
    LogProcess run({"--com1", ecm.path(), "--ecm", ecm_type.type, "--full", "--update", "0.1",
                    "--dir", logged.path().string(), "--for", "6"},
                   logged.path() / "said.txt");
    ASSERT_TRUE(run.Wait(30'000)) << run.Said();
    // The logger's own output, said.txt, lies in the same folder, hence the check of the
    // extension.
    for (const auto& entry : std::filesystem::directory_iterator(logged.path()))
      if (entry.path().extension() == ".csv") source_text = ReadText(entry.path());
  }
  const Log source = ReadLog(source_text);
  // Six seconds at 0.1 s make about 60 records; more than 40 allows for a slower pace and leaves
  // records after the 25th to pause among.
  ASSERT_GT(source.records.size(), 40u) << source_text.substr(0, 200);

  TempDir dir;
  StoreSettledFiles(dir.path());
  std::ofstream(dir.path() / "drive.csv", std::ios::binary) << source_text;
  TmuxSession s(dir, "replay", std::string(GMECM_BINARY) + " --sound off --replay drive.csv");
  ASSERT_TRUE(s.Started());
  std::vector<std::string> rows = s.WaitFor("Ver 8.52");
  ASSERT_TRUE(TmuxSession::Shows(rows, "Ver 8.52")) << TmuxSession::Text(rows);
  ASSERT_TRUE(s.Keys("' '"));
  rows = s.WaitFor("Make your choice ...");
  ASSERT_TRUE(TmuxSession::Shows(rows, "Make your choice ...")) << TmuxSession::Text(rows);
  // The summary page, no link test before it, and L at once: the first record is logged.
  ASSERT_TRUE(s.Keys("4 L"));
  rows = s.WaitFor("saving to file : ");
  ASSERT_TRUE(TmuxSession::Shows(rows, "REPLAY: Page 4/5")) << TmuxSession::Text(rows);
  ASSERT_TRUE(TmuxSession::Shows(rows, "REPLAY drive.csv x1, ")) << TmuxSession::Text(rows);
  const std::string status = rows.at(24);
  // 17 is the length of "saving to file : ", and the 4 below keeps ".csv" in the name.
  const std::size_t name_at = status.find("saving to file : ") + 17;
  const std::string written = status.substr(name_at, status.find(".csv", name_at) + 4 - name_at);

  // Paused a few seconds in, the page stands still on one record: its values are shown.
  rows = s.WaitUntil([](const std::vector<std::string>& r) { return PlaceOf(r).records >= 25; });
  ASSERT_TRUE(s.Keys("F5"));
  rows = s.WaitFor(" paused, ");
  ASSERT_TRUE(TmuxSession::Shows(rows, " paused, ")) << TmuxSession::Text(rows);
  rows =
      s.WaitUntil([last = std::vector<std::string>()](const std::vector<std::string>& r) mutable {
        // The lambda keeps the previous screen; the page has settled when two looks in a row are
        // equal.
        const bool same = r == last;
        last = r;
        return same;
      });
  const Place place = PlaceOf(rows);
  ASSERT_GE(place.records, 25) << TmuxSession::Text(rows);
  // Strictly less, because the record after this one is read below for its time.
  ASSERT_LT(place.records, static_cast<int>(source.records.size()));
  // The page gives a count, so record n is at index n - 1 and the next one at n.
  const auto& record = source.records[static_cast<std::size_t>(place.records - 1)];
  const double first = std::stod(source.records[0][0]);
  const double at = std::stod(record[0]) - first;
  const double next = std::stod(source.records[static_cast<std::size_t>(place.records)][0]) - first;
  // The page may stand anywhere from this record's time to the next one's. The margin covers
  // rounding to a tenth of a second: 2.43 shown as 2.4 is still accepted.
  EXPECT_GE(place.seconds, at - 0.051) << TmuxSession::Text(rows);
  EXPECT_LE(place.seconds, next + 0.051) << TmuxSession::Text(rows);
  int compared = 0;
  for (const auto& [number, label] : ShownValues(rows)) {
    const auto column = std::find(source.columns.begin(), source.columns.end(), label);
    // Labels without a column of that name are passed over, as are texts starting with '%', on
    // which std::stod would throw.
    if (column == source.columns.end() || number.empty() || number[0] == '%') continue;
    const std::string& logged_value =
        record.at(static_cast<std::size_t>(column - source.columns.begin()));
    const std::size_t point = number.find('.');
    // Half of the last digit shown: 0.5 for "800", 0.05 for "12.5".
    const double half_step =
        point == std::string::npos
            ? 0.5
            : 0.5 * std::pow(10.0, -static_cast<double>(number.size() - point - 1));
    EXPECT_NEAR(std::stod(number), std::stod(Trim(logged_value)), half_step + 1e-4)
        << label << " at record " << place.records << "\n"
        << TmuxSession::Text(rows);
    ++compared;
  }
  // Without this floor, a page whose labels matched no column would pass with nothing compared.
  EXPECT_GE(compared, 10) << TmuxSession::Text(rows);

  // On to the end; L then stops the log at once.
  ASSERT_TRUE(s.Keys("F5"));
  rows = s.WaitFor(" ended, ", 20'000);
  ASSERT_TRUE(TmuxSession::Shows(rows, " ended, ")) << TmuxSession::Text(rows);
  ASSERT_TRUE(s.Keys("L"));
  rows = s.WaitFor("Log:OFF");
  ASSERT_TRUE(TmuxSession::Shows(rows, "Log:OFF")) << TmuxSession::Text(rows);

  const Log replayed = ReadLog(ReadText(dir.path() / written));
  ASSERT_EQ(replayed.records.size(), source.records.size()) << written;
  EXPECT_EQ(replayed.lines.at(1), source.lines.at(1));
  for (std::size_t i = 0; i < source.records.size(); ++i) {
    // Copies, since the elapsed time is dropped from both before comparing. The other fields must
    // agree as text, padding included.
    auto a = replayed.records[i], b = source.records[i];
    a.erase(a.begin());
    b.erase(b.begin());
    ASSERT_EQ(a, b) << "record " << i + 1;
  }
}

// The --speed case names the same unusable file, so its status 2 shows that the bad option is
// reported rather than the file.
TEST(ReplayBinary, ALogThatCannotBeReplayedIsSaidOnStderrBeforeTheScreenIsTaken) {
  TempDir dir;
  std::ofstream(dir.path() / "notes.csv", std::ios::binary) << "shopping list\r\n";
  const struct {
    std::string args;
    std::string words;
    int status;
  } cases[] = {
      {"--replay notes.csv", "gmecm: --replay: notes.csv is not a data log", 1},
      {"--replay missing.csv", "gmecm: --replay: ", 1},
      {"--replay notes.csv --speed 0", "--speed takes a number from 0.0625 to 64, not '0'", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::filesystem::path said = dir.path() / "said.txt";
    const int status = std::system(("cd '" + dir.path().string() + "' && " + GMECM_BINARY + " " +
                                    c.args + " </dev/null >'" + said.string() + "' 2>&1")
                                       .c_str());
    // std::system returns a wait status, and WEXITSTATUS has a meaning only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    const std::string text = ReadText(said);
    EXPECT_NE(text.find(c.words), std::string::npos) << text;
    EXPECT_EQ(text.find('\x1B'), std::string::npos) << text;  // the terminal was never taken
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplayOnRealTerminals,
                         testing::Values(Ecm{"Ecm165", "165"}, Ecm{"Ecm730", "730"},
                                         Ecm{"Lt1", "lt1"}),
                         CaseName());

}  // namespace
}  // namespace gmecm::test
