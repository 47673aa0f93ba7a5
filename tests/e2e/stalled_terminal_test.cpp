// The real binary logging from the virtual ECM on a terminal that stops reading (an ssh
// link that stalls): the exchanges and the log go on, and the screen is right once the
// terminal reads again.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.hpp"
#include "os/clock.hpp"
#include "support/app_session.hpp"
#include "support/emulator.hpp"
#include "support/temp_dir.hpp"

namespace gmecm {
namespace {

// ECM 730 data bytes 11 and 12 count the packs (low byte first); the others change with
// every pack too, so that the raw byte page sends much to the terminal.
constexpr int kScriptPacks = 1000;
constexpr int kCountLow = 11;
constexpr int kCountHigh = 12;
// Polls answered while the terminal does not read: about 20 s at the wire limit of the 730
// (5 request bytes echoed and 67 reply bytes at 8192 baud, 5 ms turnaround: 10.8 packs/s),
// twice as long as the raw byte page takes to fill the pseudo-terminal (about 110 packs).
constexpr int kStallPacks = 220;

void WriteScript(const std::filesystem::path& path) {
  std::ofstream out(path);
  for (int n = 1; n <= kScriptPacks; ++n) {
    for (int byte = 1; byte <= 63; ++byte) {
      const int value = byte == kCountLow    ? n % 256
                        : byte == kCountHigh ? n / 256
                                             : (n + byte) % 256;
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X ", value);
      out << hex;
    }
    out << "\n";
  }
}

void PrepareDirectory(const test::TempDir& dir) {
  test::StoreSettledFiles(dir.path());
  os::SystemClock clock;
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  settings.EcmType = 2;
  settings.EcmMode = 0;
  settings.UpdateTime = 0.05f;
  settings.LogSize = 1;  // Full: the raw bytes are in every record
  ASSERT_TRUE(config::SaveSettings(settings, dir.path()).ok());
}

// The ECM's replies so far, counted from its --verbose lines as they come.
class ReplyCounter {
 public:
  explicit ReplyCounter(test::Emulator& ecm) : ecm_(ecm) {}
  int Now() {
    const std::string log = ecm_.ErrorOutput();
    for (std::size_t at = log.find("reply ", seen_); at != std::string::npos;
         at = log.find("reply ", at + 1)) {
      ++count_;
    }
    seen_ = log.size();
    return count_;
  }

 private:
  test::Emulator& ecm_;
  std::size_t seen_ = 0;
  int count_ = 0;
};

// The pack numbers of the records in the directory's data log, in order.
std::vector<int> LoggedPacks(const test::TempDir& dir) {
  std::vector<int> packs;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("GM") || entry.path().extension() != ".csv") continue;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      if (++number <= 2 || line.empty() || line == "\r") continue;
      const std::vector<std::string> columns = test::CsvColumns(line);
      // The elapsed time, then the raw bytes 1-63.
      if (columns.size() < 64) {
        ADD_FAILURE() << "a record without the raw bytes: " << line;
        continue;
      }
      packs.push_back(std::stoi(columns.at(kCountLow)) + 256 * std::stoi(columns.at(kCountHigh)));
    }
  }
  return packs;
}

// The CPU time the process used so far, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int n = 3; fields >> field && n <= 15; ++n) {
    if (n == 14 || n == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Every cell's text and colours, as the terminal shows them.
std::vector<std::string> Cells(const test::VtermScreen& vt) {
  std::vector<std::string> cells;
  for (int row = 1; row <= vt.Rows(); ++row) {
    for (int column = 1; column <= vt.Columns(); ++column) {
      const test::VtermCell cell = vt.Cell(row, column);
      cells.push_back(std::to_string(row) + "," + std::to_string(column) + " " + cell.text +
                      " attribute " + std::to_string(cell.PcAttribute()));
    }
  }
  return cells;
}

// Every cell's text and colours once the program has written for a moment more (a frame
// may come in more than one read).
std::vector<std::string> SettledCells(test::AppSession& s) {
  s.WaitUntil([](const test::VtermScreen&) { return false; }, 300);
  return Cells(s.Vt());
}

TEST(StalledTerminal, LoggingGoesOnAtFullPaceAndTheScreenIsRightWhenItReadsAgain) {
  NEED_EMULATOR();
  test::TempDir dir;
  PrepareDirectory(dir);
  WriteScript(dir / "packs.txt");
  test::Emulator ecm({"--ecm", "730", "--script", (dir / "packs.txt").string(), "--verbose"});
  ASSERT_FALSE(ecm.path().empty());
  ReplyCounter replies(ecm);
  test::AppSession s(dir, {"--com1", ecm.path()});
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
  const std::vector<std::string> menu = SettledCells(s);
  ASSERT_TRUE(s.Press("1", "Keep pressing 1 until the program beeps")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("1", "GM 730 ECM Link", 10000)) << s.Vt().Text();
  ASSERT_TRUE(s.Press("L", "saving to file : GM")) << s.Vt().Text();

  // The terminal stops reading.
  const int before = replies.Now();
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = CpuSeconds(s.Process().Pid());
  double first_half_cpu = 0;
  const auto give_up = start + std::chrono::seconds(60);
  bool suspended = false;
  double first_half_seconds = 0;
  while (replies.Now() < before + kStallPacks && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!suspended && replies.Now() >= before + kStallPacks / 2) {
      first_half_seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      first_half_cpu = CpuSeconds(s.Process().Pid()) - cpu_start;
      // Ctrl-Z: the terminal is given back and taken again (a process of this test's
      // session has no job control to stop it), the screen left and entered while
      // nothing is read.
      s.Type("\x1a");
      suspended = true;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int stalled = replies.Now() - before;
  ASSERT_GE(stalled, kStallPacks) << "the exchanges stopped while the terminal did not read";
  // A figure, not a check: the pace before the Ctrl-Z (leaving the screen waits up to a
  // second for the terminal).
  std::printf(
      "while the terminal did not read: %d packs in %.1f s = %.2f packs/s; before Ctrl-Z %.2f "
      "packs/s, %.4f CPU s per wall second\n",
      stalled, seconds, stalled / seconds, kStallPacks / 2 / first_half_seconds,
      first_half_cpu / first_half_seconds);

  // It reads again: the page shows the packs that come now (byte 11 of a pack 20 to 120
  // replies on), logging still on.
  const int now = replies.Now();
  const auto shows_later_pack = [&](const test::VtermScreen& vt) {
    for (int row = 1; row <= vt.Rows(); ++row) {
      const std::string text = vt.Row(row);
      const std::size_t at = text.find(" 11 = ");
      if (at == std::string::npos) continue;
      const int shown = std::atoi(text.substr(at + 6, 3).c_str());
      return (shown - (now + 20) + 256 * 2) % 256 < 100;
    }
    return false;
  };
  ASSERT_TRUE(s.WaitUntil(shows_later_pack, 10000)) << s.Vt().Text();
  EXPECT_TRUE(s.Shows("saving to file : GM")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
  // The menu again, as the terminal shows it cell by cell after all that.
  EXPECT_EQ(SettledCells(s), menu) << s.Vt().Text();
  ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
  s.Type(" ");
  s.ExpectEndsWellAndGivesTheTerminalBack();

  // Every pack from before the stall to after it is in the log, one record each.
  const std::vector<int> packs = LoggedPacks(dir);
  ASSERT_FALSE(packs.empty());
  for (std::size_t i = 1; i < packs.size(); ++i) {
    ASSERT_EQ(packs[i], packs[i - 1] + 1) << "record " << i + 1;
  }
  EXPECT_LE(packs.front(), before + 1);
  EXPECT_GE(packs.back(), before + kStallPacks);
}

TEST(StalledTerminal, CtrlZGivesTheTerminalBackAndTakesItAgainInRawMode) {
  test::TempDir dir;
  test::StoreSettledFiles(dir.path());
  test::AppSession s(dir);
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
  const std::vector<std::string> menu = SettledCells(s);
  const std::string raw = test::SttyText(s.Process().SlaveTermios());
  const std::size_t mark = s.Process().Output().size();
  s.Type("\x1a");
  ASSERT_TRUE(s.Process().WaitForOutput("\x1b[?1049l", mark)) << "the screen is left";
  // Stopped, where job control stops it; a process without it goes on at once.
  s.Process().Signal(SIGCONT);
  ASSERT_TRUE(s.Process().WaitFor([&](const std::string& out) {
    const std::size_t left = out.find("\x1b[?1049l", mark);
    return out.find("\x1b[?1049h", left) != std::string::npos &&
           out.find("\x1b[?1000h", left) != std::string::npos;
  })) << "the screen and the mouse are taken again";
  EXPECT_EQ(test::SttyText(s.Process().SlaveTermios()), raw);
  ASSERT_TRUE(s.WaitFor("Make your choice ...")) << s.Vt().Text();
  EXPECT_EQ(SettledCells(s), menu) << s.Vt().Text();
  ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
  s.Type(" ");
  s.ExpectEndsWellAndGivesTheTerminalBack();
}

TEST(StalledTerminal, SigtermEndsTheProgramAndRestoresTheSettingsWhileNothingIsRead) {
  test::TempDir dir;
  test::StoreSettledFiles(dir.path());
  test::AppSession s(dir);
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
  // From here on nothing is read. Each new size draws the whole menu again, far more than
  // the pseudo-terminal holds.
  for (int i = 0; i < 40; ++i) {
    s.Process().Resize(i % 2 == 0 ? 30 : 25, 80);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  s.Process().Signal(SIGTERM);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (s.Process().Running() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(s.Process().Running()) << "it waits for a terminal that does not read";
  EXPECT_EQ(test::SttyText(s.Process().SlaveTermios()),
            test::SttyText(s.Process().InitialTermios()));
}

}  // namespace
}  // namespace gmecm
