// Page 3 and `gmecm cells` after the same live drive: the real binary in tmux against the
// virtual ECM's closed loop ('93 LT1, both banks), page 3 shown while L logs the same packs,
// then the page's table as tmux shows it against `gmecm cells --csv` on the log written
// meanwhile, cell for cell.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.hpp"
#include "os/clock.hpp"
#include "support/emulator.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux_session.hpp"
#include "uikit/colours.hpp"

namespace gmecm::test {
namespace {

// The drive clock runs this many times the wall's; the virtual ECM's drive is a 60 s loop of
// idle, full-throttle run, cruise, slowing down and idle, its coolant warming from 70 F at
// its start. L and Space go in while the drive slows down and idles the first time: no
// knock counts there, and closed loop (at 60 C and light throttle) is a loop away, so the
// packs between the two count in neither the page nor the log. The drive then passes every
// cell it visits every 12 s of wall time.
constexpr double kTimeScale = 5;
constexpr double kQuietFrom = 42;   // drive seconds: slowing down, out of the knock cells
constexpr double kQuietUntil = 66;  // idle until 68, the first closed loop at 80

bool ProgramThere(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

void PrepareDirectory(const TempDir& dir) {
  os::SystemClock clock;
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  settings.EcmType = 3;  // '93 LT1
  settings.EcmMode = 0;
  settings.DiskBufferSize = 1;
  // Full: the raw bytes hold each bank's integrator and the learn bit, which a Brief log
  // has not (it keeps the banks' mean integrator), so its cells could not match the page's.
  settings.LogSize = 1;
  settings.UpdateTime = 0.05f;  // as fast as the line goes: more packs in the drive
  ASSERT_TRUE(config::SaveSettings(settings, dir.path()).ok());
  const std::vector<std::uint8_t> colours = uikit::EncodeColourFile(uikit::kDefaultColours);
  std::ofstream(dir / "KLEUR.TAB", std::ios::binary)
      .write(reinterpret_cast<const char*>(colours.data()),
             static_cast<std::streamsize>(colours.size()));
}

// A cell's figures as the page prints them or the command writes them.
struct Figures {
  int samples = 0;
  double blm = 0, integrator = 0, trim = 0;
  long knock = 0;
};
using Place = std::pair<std::string, int>;  // the bank ("Left", "Right") and the cell
using Table = std::map<Place, Figures>;

// The list's entry at `column` (0-based) of a pane row: " 12     345  130.2  128.0   +1.6
// 0", a mark ('>' for the current cell) before the cell. False for a blank entry.
bool ReadEntry(const std::string& row, std::size_t column, int& cell, Figures& f) {
  if (row.size() < column + 39) return false;
  const std::string entry = row.substr(column, 39);
  if (entry.find_first_not_of(' ') == std::string::npos || entry.find("...") != std::string::npos)
    return false;
  cell = std::stoi(entry.substr(1, 3));
  f.samples = std::stoi(entry.substr(4, 8));
  if (f.samples > 0) {
    f.blm = std::stod(entry.substr(12, 7));
    f.integrator = std::stod(entry.substr(19, 7));
    f.trim = std::stod(entry.substr(26, 7));
  }
  f.knock = std::stol(entry.substr(33, 6));
  return true;
}

// Page 3's two banks: the left half of the list from column 2, the right from column 42.
Table PageTable(const std::vector<std::string>& rows) {
  Table table;
  for (std::size_t r = 4; r < 21 && r < rows.size(); ++r) {
    std::string row = rows[r];
    row.resize(80, ' ');
    for (const auto& [bank, column] : {std::pair<const char*, std::size_t>{"Left", 1},
                                       std::pair<const char*, std::size_t>{"Right", 41}}) {
      int cell = 0;
      Figures f;
      if (ReadEntry(row, column, cell, f)) table[{bank, cell}] = f;
    }
  }
  return table;
}

// "Samples N of P" on the page's last row: N and P, or -1 and -1 while not shown.
std::pair<long, long> SamplesOfPacks(const std::vector<std::string>& rows) {
  for (const std::string& row : rows) {
    const std::size_t at = row.find("Samples ");
    const std::size_t of = row.find(" of ", at == std::string::npos ? 0 : at);
    if (at == std::string::npos || of == std::string::npos || at < 20) continue;
    try {
      return {std::stol(row.substr(at + 8, of - at - 8)), std::stol(row.substr(of + 4))};
    } catch (const std::exception&) {
      return {-1, -1};
    }
  }
  return {-1, -1};
}

Table CsvTable(const std::filesystem::path& path, std::string& header) {
  std::ifstream in(path);
  Table table;
  std::getline(in, header);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> items;
    std::stringstream parts(line);
    for (std::string item; std::getline(parts, item, ',');) items.push_back(item);
    if (items.size() < 7) continue;
    Figures f;
    f.samples = std::stoi(items[2]);
    if (f.samples > 0) {
      f.blm = std::stod(items[3]);
      f.integrator = std::stod(items[4]);
      f.trim = std::stod(items[5]);
    }
    f.knock = std::stol(items[6]);
    table[{items[0], std::stoi(items[1])}] = f;
  }
  return table;
}

TEST(CellPageEndToEnd, PageThreeInTmuxShowsWhatGmecmCellsReadsInTheLogOfTheSameDrive) {
  if (!HaveEmulator()) GTEST_SKIP() << "the virtual ECM was not built";
  if (!ProgramThere("tmux")) GTEST_SKIP() << "tmux is not installed (Debian package tmux)";
  TempDir dir;
  PrepareDirectory(dir);
  const auto started = std::chrono::steady_clock::now();
  // The ECM goes away in the middle: the program then asks for the device by a name in this
  // test's folder, which goes with it, never by a /dev/pts number the kernel hands on to
  // another test's terminal.
  const std::string device = (dir / "ecm").string();
  std::optional<Emulator> ecm;
  ecm.emplace(std::vector<std::string>{
      "--ecm", "lt1", "--drive", "--time-scale", std::to_string(kTimeScale), "--fuel-error",
      "0:6/4,1:-4/2,4:3/-2,5:8/-4,8:-6/3,9:-7/4,12:9/-5,13:-9/5,14:5/-3,15:-3/2", "--knock",
      "13:2,15:5", "--link", device});
  ASSERT_FALSE(ecm->path().empty());
  TmuxSession s(dir, "cells", std::string(GMECM_BINARY) + " --sound off --com1 " + device);
  ASSERT_TRUE(s.Started());
  std::vector<std::string> rows = s.WaitFor("Ver 8.52", 20'000);
  ASSERT_TRUE(TmuxSession::Shows(rows, "Ver 8.52")) << TmuxSession::Text(rows);
  ASSERT_TRUE(s.Keys("' '"));
  rows = s.WaitFor("Make your choice ...", 20'000);
  ASSERT_TRUE(TmuxSession::Shows(rows, "Make your choice ...")) << TmuxSession::Text(rows);
  ASSERT_TRUE(s.Keys("3"));
  rows = s.WaitFor("Keep pressing 1 until the program beeps", 20'000);
  ASSERT_TRUE(s.Keys("1"));
  rows = s.WaitUntil(
      [](const std::vector<std::string>& r) {
        return TmuxSession::Shows(r, "Fuel-trim cells by ECM cell: left bank, right bank") &&
               SamplesOfPacks(r).second >= 3;
      },
      30'000);
  ASSERT_GE(SamplesOfPacks(rows).second, 3) << TmuxSession::Text(rows);

  // L in the drive's quiet part, then Space once the log runs: the page starts afresh on
  // the packs the log takes.
  const auto drive_seconds = [&started] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() *
           kTimeScale;
  };
  s.WaitUntil([&](const std::vector<std::string>&) { return drive_seconds() >= kQuietFrom; },
              30'000);
  ASSERT_TRUE(s.Keys("L"));
  rows = s.WaitFor("saving to file : ", 20'000);
  ASSERT_TRUE(TmuxSession::Shows(rows, "saving to file : ")) << TmuxSession::Text(rows);
  const std::string status = rows.at(24);
  const std::size_t name_at = status.find("saving to file : ") + 17;
  const std::string written = status.substr(name_at, status.find(".csv", name_at) + 4 - name_at);
  const long packs_before = SamplesOfPacks(rows).second;
  ASSERT_TRUE(s.Keys("Space"));
  rows = s.WaitUntil(
      [&](const std::vector<std::string>& r) {
        const auto [samples, packs] = SamplesOfPacks(r);
        return samples == 0 && packs >= 0 && packs < packs_before;
      },
      20'000);
  const auto [samples_afresh, packs_afresh] = SamplesOfPacks(rows);
  ASSERT_EQ(samples_afresh, 0) << TmuxSession::Text(rows);
  ASSERT_LT(packs_afresh, packs_before) << TmuxSession::Text(rows);
  // Past the quiet part the packs between L and Space could count in the log alone.
  ASSERT_LT(drive_seconds(), kQuietUntil)
      << "the page started afresh only after the drive's quiet part\n"
      << TmuxSession::Text(rows);

  // The drive: until both banks count samples in several cells.
  rows = s.WaitUntil(
      [](const std::vector<std::string>& r) {
        const Table table = PageTable(r);
        int left = 0, right = 0;
        for (const auto& [place, f] : table)
          if (f.samples >= 5) ++(place.first == "Left" ? left : right);
        return left >= 4 && right >= 4;
      },
      45'000);

  // The virtual ECM goes away: no pack comes any more, the page stands, and L stops the log.
  ecm.reset();
  rows = s.WaitFor("Link lost since ", 20'000);
  ASSERT_TRUE(TmuxSession::Shows(rows, "Link lost since ")) << TmuxSession::Text(rows);
  ASSERT_TRUE(s.Keys("L"));
  rows = s.WaitFor("Log:OFF", 20'000);
  ASSERT_TRUE(TmuxSession::Shows(rows, "Log:OFF")) << TmuxSession::Text(rows);
  const Table page = PageTable(rows);
  const std::string screen = TmuxSession::Text(rows);

  const std::string command = "cd '" + dir.path().string() + "' && '" + GMECM_BINARY + "' cells '" +
                              written + "' --csv cells.csv > cells.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::string header;
  const Table cells = CsvTable(dir / "cells.csv", header);
  std::ifstream printed(dir / "cells.txt");
  const std::string said((std::istreambuf_iterator<char>(printed)),
                         std::istreambuf_iterator<char>());
  ASSERT_EQ(header.rfind("Bank,Cell,Samples,BLM,INT,Trim (%),Knock events,", 0), 0) << header;

  // Cell for cell: the same samples and knock events, the means to the page's tenth.
  int left = 0, right = 0;
  for (const auto& [place, f] : cells) {
    SCOPED_TRACE(place.first + " bank, cell " + std::to_string(place.second));
    const auto shown = page.find(place);
    if (f.samples == 0 && shown == page.end()) continue;  // visited cold before Space
    ASSERT_NE(shown, page.end()) << screen << said;
    const Figures& p = shown->second;
    EXPECT_EQ(p.samples, f.samples) << screen << said;
    EXPECT_EQ(p.knock, f.knock) << screen << said;
    if (f.samples == 0) continue;
    EXPECT_NEAR(p.blm, f.blm, 0.051) << screen;
    EXPECT_NEAR(p.integrator, f.integrator, 0.051) << screen;
    EXPECT_NEAR(p.trim, f.trim, 0.051) << screen;
    ++(place.first == "Left" ? left : right);
  }
  for (const auto& [place, p] : page)
    EXPECT_TRUE(cells.count(place) > 0 || p.samples == 0)
        << place.first << " " << place.second << " is on the page alone\n"
        << screen << said;
  EXPECT_GE(left, 4) << screen << said;
  EXPECT_GE(right, 4) << screen << said;

  ASSERT_TRUE(s.Keys("Escape"));
  rows = s.WaitFor("Make your choice ...", 20'000);
  ASSERT_TRUE(TmuxSession::Shows(rows, "Make your choice ...")) << TmuxSession::Text(rows);
}

}  // namespace
}  // namespace gmecm::test
