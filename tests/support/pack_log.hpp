#pragma once
// Data logs held against what the virtual ECM sent: a script of distinct ECM 730 data packs,
// the good packs the emulator's --verbose log shows it replied with, the records of the
// logs in a folder, and a watch on the folder that sees a log shortened or replaced.
//
//   test::WritePackScript(dir / "packs.txt");
//   test::Emulator ecm({"--ecm", "730", "--script", ..., "--verbose"});
//   test::FolderWatch watch(dir.path());
//   ... log (Full) ...
//   watch.Stop();
//   const test::LogCheck check = test::CheckLogs(dir.path(),
//   test::GoodPacksSent(ecm.ErrorOutput())); EXPECT_EQ(check.faults, std::vector<std::string>{});
//   EXPECT_EQ(watch.Faults(), std::vector<std::string>{});

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gmecm::test {

// The number of distinct packs in the script: its replies must stay below it, or the
// emulator starts over and sends a pack again.
inline constexpr int kScriptedPacks = 250;
// ECM 730: engine speed is data byte 11 times 25. Pack n has n in byte 11 and 255 - n in
// byte 12, so every pack differs from every other in two bytes.
inline constexpr int kPackNumberByte = 11;

// Writes the script of packs 1..kScriptedPacks, one a line.
void WritePackScript(const std::filesystem::path& path);

// The 63 data bytes of each data pack reply the emulator logged (--verbose) whose checksum
// is good, in the order it sent them.
std::vector<std::vector<int>> GoodPacksSent(const std::string& verbose_log);

struct LogCheck {
  int records = 0;  // record lines in all the logs
  // Good packs sent between the first and the last record of a run that no record holds.
  int skipped = 0;
  std::vector<std::string> faults;
};

// Every record line of every Full ECM 730 log GM*.csv in `dir` (in name order, which is the
// order of the day's logs): its raw bytes are a good pack of `good`, the packs in the order
// they were sent and none twice, across all the logs; its engine speed is that pack's; no two
// records of a log share an Elapsed, which rises through the log. Counts the good packs a
// run (up to an empty line) left out.
LogCheck CheckLogs(const std::filesystem::path& dir, const std::vector<std::vector<int>>& good);

// The pack numbers (byte kPackNumberByte) of the record lines of a Full ECM 730 log, in order.
std::vector<int> LoggedPackNumbers(const std::filesystem::path& log);

// Looks at the logs GM*.csv in a folder every few milliseconds until stopped, and notes
// every time one got shorter, was replaced by another file or vanished.
class FolderWatch {
 public:
  explicit FolderWatch(std::filesystem::path dir);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  void Stop();
  // What it saw, in words; empty when every log only grew.
  std::vector<std::string> Faults();

 private:
  void Look();

  struct Seen {
    std::uint64_t inode = 0;
    std::uintmax_t size = 0;
  };
  std::filesystem::path dir_;
  std::map<std::string, Seen> seen_;
  std::vector<std::string> faults_;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace gmecm::test
