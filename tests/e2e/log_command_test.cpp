// `gmecm log`'s flags and words on the real binary, without a terminal: a flag outside what
// the settings page allows is a usage error naming it, and a silent ECM is described as the
// link test describes it.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/settings.hpp"
#include "os/clock.hpp"
#include "shell/headless_log.hpp"
#include "shell/link_test_screen.hpp"
#include "support/emulator.hpp"
#include "support/temp_dir.hpp"
#include "support/test_label.hpp"

namespace gmecm::shell {
namespace {

struct Ran {
  int exit_code = -1;  // -1: it did not end by itself
  std::string said;    // stdout and stderr
};

// Runs gmecm with `args` (stdin from /dev/null, no terminal) until it ends, for 30 s at most.
Ran RunGmecm(const std::vector<std::string>& args, const test::TempDir& dir) {
  test::RequireLabel("runs the gmecm binary", {"e2e"});
  const std::filesystem::path out = dir / "said.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null_fd < 0 || out_fd < 0) _exit(126);
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(out_fd, 2);
    setsid();
    std::vector<std::string> all = {GMECM_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Ran ran;
  int status = 0;
  for (int i = 0; i < 600 && waitpid(pid, &status, WNOHANG) != pid; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (i == 599) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "gmecm did not end";
    }
  }
  if (WIFEXITED(status)) ran.exit_code = WEXITSTATUS(status);
  ran.said = test::ReadText(out);
  std::filesystem::remove(out);
  return ran;
}

bool HasLog(const test::TempDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    if (entry.path().extension() == ".csv") return true;
  return false;
}

// A flag out of its range is a usage error in its own words, before anything is opened or
// written; the words about DEFAULT.DAT's values come only for what the file holds.
TEST(LogCommand, AFlagOutOfRangeIsAUsageErrorNamingItsRange) {
  test::TempDir dir;
  const struct {
    std::vector<std::string> flags;
    const char* words;
  } cases[] = {
      {{"--update", "0"}, "gmecm log: --update takes seconds from 0.05 to 30, not '0'\n"},
      {{"--update=45"}, "gmecm log: --update takes seconds from 0.05 to 30, not '45'\n"},
      {{"--for", "0"}, "gmecm log: --for takes a duration above 0 and up to 8760h, not '0'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags.front());
    std::vector<std::string> args = {
        "log",   "--ecm", "730", "--com1", (dir / "none").string(), "--dir", dir.path().string(),
        "--for", "1"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Ran ran = RunGmecm(args, dir);
    EXPECT_EQ(ran.exit_code, kLogExitUsage) << ran.said;
    EXPECT_TRUE(ran.said.starts_with(c.words)) << ran.said;
    EXPECT_EQ(ran.said.find("DEFAULT.DAT"), std::string::npos) << ran.said;
    EXPECT_FALSE(HasLog(dir));
  }
}

TEST(LogCommand, TheSettingsFileIsNamedOnlyForAValueItHoldsAndThatIsUsed) {
  NEED_EMULATOR();
  test::TempDir dir;
  os::SystemClock clock;
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  settings.EcmType = 2;
  settings.UpdateTime = 0;  // as another program may have stored it
  ASSERT_TRUE(config::SaveSettings(settings, dir.path()).ok());
  test::Emulator ecm({"--ecm", "730"});
  ASSERT_FALSE(ecm.path().empty());
  for (const bool flag : {true, false}) {
    SCOPED_TRACE(flag ? "--update 0.25" : "no --update");
    std::vector<std::string> args = {"log",   "--com1", ecm.path(), "--dir", dir.path().string(),
                                     "--for", "1"};
    if (flag) args.insert(args.end(), {"--update", "0.25"});
    const Ran ran = RunGmecm(args, dir);
    EXPECT_EQ(ran.exit_code, kLogExitOk) << ran.said;
    const bool clamped = ran.said.find("DEFAULT.DAT holds settings") != std::string::npos &&
                         ran.said.find("Update time") != std::string::npos;
    EXPECT_EQ(clamped, !flag) << ran.said;
  }
}

// An ECM that does not answer: with the adapter's echo it is "echo but no answer", without
// it "no echo", in the link test's words.
TEST(LogCommand, ASilentEcmIsToldAsTheLinkTestTellsIt) {
  NEED_EMULATOR();
  const struct {
    std::vector<std::string> emulator;
    std::string_view words, not_words;
  } cases[] = {
      {{"--ecm", "730", "--silent"}, kNoAnswerHint, kNoEchoHint},
      {{"--ecm", "730", "--silent", "--no-echo"}, kNoEchoHint, kNoAnswerHint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.emulator.back());
    test::TempDir dir;
    test::Emulator ecm(c.emulator);
    ASSERT_FALSE(ecm.path().empty());
    const Ran ran = RunGmecm(
        {"log", "--com1", ecm.path(), "--ecm", "730", "--dir", dir.path().string(), "--for", "2"},
        dir);
    EXPECT_EQ(ran.exit_code, kLogExitOk) << ran.said;
    EXPECT_NE(ran.said.find("gmecm log: " + std::string(c.words) + "\n"), std::string::npos)
        << ran.said;
    EXPECT_EQ(ran.said.find(c.not_words), std::string::npos) << ran.said;
    EXPECT_EQ(ran.said.find("no reply from the ECM"), std::string::npos) << ran.said;
  }
}

}  // namespace
}  // namespace gmecm::shell
