// `gmecm log` on a card that fills up: a real small tmpfs of the test's own (mounted as root;
// skipped with the reason elsewhere), the virtual ECM, the real binary.

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "logging/log_cleanup.hpp"
#include "shell/headless_log.hpp"
#include "support/emulator.hpp"
#include "support/log_process.hpp"
#include "support/temp_dir.hpp"

namespace gmecm::shell {
namespace {

// A tmpfs of `bytes` mounted in a temporary folder for the test's life.
class SmallCard {
 public:
  explicit SmallCard(std::size_t bytes) : path_(dir_ / "card") {
    std::filesystem::create_directory(path_);
    if (geteuid() != 0) {
      why_not_ = "mounting a tmpfs needs root";
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_not_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallCard() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallCard(const SmallCard&) = delete;
  SmallCard& operator=(const SmallCard&) = delete;

  const std::string& WhyNot() const { return why_not_; }
  const std::filesystem::path& path() const { return path_; }
  const test::TempDir& work() const { return dir_; }

  // The names of the program's own logs on it.
  std::set<std::string> Logs() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      if (logging::IsOwnLogName(entry.path().filename().string()))
        names.insert(entry.path().filename().string());
    return names;
  }

 private:
  test::TempDir dir_;
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string why_not_;
};

#define NEED_CARD(card) \
  if (!(card).WhyNot().empty()) GTEST_SKIP() << (card).WhyNot()

struct Ran {
  int code = -1;
  std::string said;
};

// One run of gmecm log into the card, the virtual ECM at `link`, for `seconds`.
Ran LogRun(const SmallCard& card, const std::string& link, int seconds,
           const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"--com1",
                                   link,
                                   "--ecm",
                                   "730",
                                   "--full",
                                   "--update",
                                   "0.05",
                                   "--dir",
                                   card.path().string(),
                                   "--for",
                                   std::to_string(seconds)};
  args.insert(args.end(), more.begin(), more.end());
  test::LogProcess run(args, card.work() / "said.txt");
  const std::optional<int> status = run.Wait((seconds + 30) * 1000);
  Ran ran;
  ran.said = run.Said();
  if (status && WIFEXITED(*status)) ran.code = WEXITSTATUS(*status);
  return ran;
}

// The log name a run said it logs to ("... to /path/GM010301.csv").
std::string LoggedTo(const std::string& said) {
  const std::size_t at = said.find(".csv\n");
  if (at == std::string::npos) return {};
  const std::size_t slash = said.rfind('/', at);
  return said.substr(slash + 1, at + 4 - slash - 1);
}

// Without --keep-free a full card ends the run with its own code (which the unit does not
// restart on) and keeps the records written; a start on the full card ends the same way and
// leaves no empty log behind.
TEST(FullCard, WithoutKeepFreeAFullCardEndsWithItsOwnCodeAndLeavesNoEmptyLog) {
  NEED_EMULATOR();
  const SmallCard card(64 * 1024);
  NEED_CARD(card);
  const std::string link = (card.work() / "ttyECM").string();
  test::Emulator ecm({"--ecm", "730", "--link", link});
  ASSERT_FALSE(ecm.path().empty());

  const Ran filled = LogRun(card, link, 60);
  EXPECT_EQ(filled.code, kLogExitDiskFull) << filled.said;
  EXPECT_NE(filled.said.find("the disk is full"), std::string::npos) << filled.said;
  const std::set<std::string> logs = card.Logs();
  ASSERT_EQ(logs.size(), 1u) << filled.said;
  const std::string text = test::ReadText(card.path() / *logs.begin());
  EXPECT_TRUE(text.ends_with("\r\n")) << "a half record was left";
  EXPECT_GT(test::Lines(text).size(), 10u) << "the records before the card filled are kept";

  const std::vector<std::string> before = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(card.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }();
  const Ran again = LogRun(card, link, 5);
  EXPECT_EQ(again.code, kLogExitDiskFull) << again.said;
  std::vector<std::string> after;
  for (const auto& entry : std::filesystem::directory_iterator(card.path())) {
    after.push_back(entry.path().filename().string());
    if (logging::IsOwnLogName(after.back())) {
      EXPECT_GT(std::filesystem::file_size(entry.path()), 0u) << after.back();
    }
  }
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before) << again.said;
}

// With --keep-free, drive after drive on a card that holds three logs' worth: each run logs
// to its end, the program deleting its own oldest logs as it goes (before a new log, and
// when the card refuses a write) and nothing else: a file of another name survives, as do
// the newest logs.
TEST(FullCard, KeepFreeDeletesOnlyItsOwnOldestLogsAndLogsOn) {
  NEED_EMULATOR();
  // A run of kSeconds logs some 30 KB (Full, ten packs a second); the card holds three.
  constexpr int kSeconds = 4;
  const char* runs_text = std::getenv("GMECM_FULL_CARD_RUNS");
  const int runs = runs_text != nullptr ? std::max(1, std::atoi(runs_text)) : 6;
  const SmallCard card(100 * 1024);
  NEED_CARD(card);
  const std::string link = (card.work() / "ttyECM").string();
  test::Emulator ecm({"--ecm", "730", "--link", link});
  ASSERT_FALSE(ecm.path().empty());
  test::WriteBytes(card.path() / "notes.txt", {'k', 'e', 'e', 'p'});
  test::WriteBytes(card.path() / "GM0103.csv", {'m', 'i', 'n', 'e'});

  std::vector<std::string> run_logs;  // each run's log, in order
  bool deleted_any = false;
  for (int run = 1; run <= runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const Ran ran = LogRun(card, link, kSeconds, {"--keep-free", "8K"});
    ASSERT_EQ(ran.code, kLogExitOk) << ran.said;
    deleted_any = deleted_any || ran.said.find("deleted to keep 8K free") != std::string::npos;
    const std::string name = LoggedTo(ran.said);
    ASSERT_FALSE(name.empty()) << ran.said;
    // A name that was taken again belongs to the new run now.
    std::erase(run_logs, name);
    run_logs.push_back(name);
    const std::set<std::string> logs = card.Logs();
    ASSERT_TRUE(logs.contains(name)) << ran.said;
    EXPECT_GT(test::Lines(test::ReadText(card.path() / name)).size(), 10u) << ran.said;
    // What is left are the newest runs' logs.
    std::vector<std::string> newest(run_logs.end() - static_cast<long>(logs.size()),
                                    run_logs.end());
    EXPECT_EQ(logs, std::set<std::string>(newest.begin(), newest.end())) << ran.said;
    EXPECT_TRUE(std::filesystem::exists(card.path() / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(card.path() / "GM0103.csv"));
  }
  EXPECT_TRUE(deleted_any || runs < 4) << "the card never filled";
}

}  // namespace
}  // namespace gmecm::shell
