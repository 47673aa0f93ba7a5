/*
 * Checks the log clean-up in steps: which file names count as the program's own, how a size
 * written as text becomes bytes, and what a whole clean-up removes from a temporary folder. The
 * last test takes the candidate list from OwnLogsOldestFirst, then runs KeepFree on the same
 * folder with the same open log and expects the deletions to match that list in order.
 */
#include "logging/log_cleanup.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace gmecm::logging {
namespace {

TEST(LogCleanup, OnlyTheNamesTheProgramWritesAreItsOwnLogs) {
  const struct {
    const char* name;
    bool own;
  } cases[] = {{"GM010301.csv", true},   {"GM123198.csv", true},  {"GM0103.csv", false},
               {"GM0103011.csv", false}, {"gm010301.csv", false}, {"GM010301.CSV", false},
               {"GM01030a.csv", false},  {"GM010301.png", false}, {"GM010301-1.png", false},
               {"DEFAULT.DAT", false},   {"passes.csv", false},   {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsOwnLogName(c.name), c.own) << c.name;
}

TEST(LogCleanup, SizesTakeKMAndG) {
  const struct {
    const char* text;
    // Zero is a real size, so a refused text must give std::nullopt and not 0. 99999999999G would
    // be about 1.07e20 bytes, beyond the 9.2e18 that an int64 can hold.
    std::optional<std::int64_t> bytes;
  } cases[] = {{"4096", 4096},
               {"800K", 800 * 1024},
               {"50M", 50LL * 1024 * 1024},
               {"50m", 50LL * 1024 * 1024},
               {"1.5G", 3LL * 512 * 1024 * 1024},
               {"0", 0},
               {"", std::nullopt},
               {"M", std::nullopt},
               {"-5M", std::nullopt},
               {"5MB", std::nullopt},
               {"1e3", std::nullopt},
               {"five", std::nullopt},
               {"99999999999G", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(ParseSize(c.text), c.bytes) << c.text;
}

// The oldest first by their last change, the open log and every other file left out; a
// clean-up that wants more room than there can be deletes every one of them and nothing
// else.
TEST(LogCleanup, TheOldestOwnLogsGoFirstAndNothingElse) {
  test::TempDir dir;
  const auto now = std::filesystem::file_time_type::clock::now();
  // Ages are in minutes, and sorting by name would give another order: GM123101 comes last by name
  // but is the oldest.
  const std::vector<std::pair<std::string, int>> logs = {
      {"GM010302.csv", 30}, {"GM010301.csv", 20}, {"GM123101.csv", 40}, {"GM010303.csv", 10}};
  for (const auto& [name, age] : logs) {
    test::WriteBytes(dir / name, {'x'});
    // Must follow the write, which sets the time to now.
    std::filesystem::last_write_time(dir / name, now - std::chrono::minutes(age));
  }
  for (const char* other : {"notes.txt", "GM0103.csv", "DEFAULT.DAT", "GM010301-1.png"})
    test::WriteBytes(dir / other, {'y'});
  // Both names fit the own-log pattern, so the name alone cannot keep the link and the folder out.
  std::filesystem::create_symlink(dir / "notes.txt", dir / "GM010304.csv");
  std::filesystem::create_directory(dir / "GM010305.csv");

  std::vector<std::string> order;
  for (const auto& path : OwnLogsOldestFirst(dir.path(), "GM010301.csv"))
    order.push_back(path.filename().string());
  EXPECT_EQ(order, (std::vector<std::string>{"GM123101.csv", "GM010302.csv", "GM010303.csv"}));

  // Zero bytes wanted needs no deletion; one made here would be missing from the next report.
  EXPECT_FALSE(KeepFree(dir.path(), 0, "GM010301.csv").made_room());
  const CleanupReport report = KeepFree(dir.path(), std::int64_t{1} << 60, "GM010301.csv");
  EXPECT_EQ(report.deleted, order);
  EXPECT_EQ(report.problem, "");
  EXPECT_EQ(CleanupWords(report, "1G"),
            "GM123101.csv, GM010302.csv and GM010303.csv deleted to keep 1G free.");
  EXPECT_EQ(dir.Entries(),
            (std::vector<std::string>{"DEFAULT.DAT", "GM0103.csv", "GM010301-1.png", "GM010301.csv",
                                      "GM010304.csv", "GM010305.csv", "notes.txt"}));
}

}  // namespace
}  // namespace gmecm::logging
