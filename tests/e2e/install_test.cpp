// The program as a board gets it: `cmake --install` of this build into a prefix of its own,
// the installed binary run from there, and the shipped systemd unit and udev rule.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/headless_log.hpp"
#include "support/emulator.hpp"
#include "support/log_process.hpp"
#include "support/shell_command.hpp"
#include "support/temp_dir.hpp"
#include "support/test_label.hpp"

namespace gmecm::shell {
namespace {

using test::RunShellCommand;
using test::ShellQuoted;

// This build installed into a temporary prefix.
class InstalledTree {
 public:
  InstalledTree() {
    test::RequireLabel("installs the gmecm binary", {"e2e"});
    const int code = RunShellCommand("cmake --install " + ShellQuoted(GMECM_BUILD_DIR) +
                                         " --prefix " + ShellQuoted(prefix_.path().string()),
                                     work_ / "install.txt");
    EXPECT_EQ(code, 0) << test::ReadText(work_ / "install.txt");
  }
  std::filesystem::path operator/(const std::string& name) const { return prefix_ / name; }
  const test::TempDir& work() const { return work_; }

 private:
  test::TempDir prefix_;
  test::TempDir work_;
};

// The lines of a text with LF line ends.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The lines of a unit file as key = value (the last one of a key).
std::map<std::string, std::string> UnitKeys(const std::string& text) {
  std::map<std::string, std::string> keys;
  for (const std::string& line : TextLines(text)) {
    const std::size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

// Installed and run from its prefix, the program reads the form files installed beside it
// (one changed here, so that the log's header shows which was read), makes the --dir that
// did not exist, and logs the virtual ECM into it, saying every message once.
TEST(Install, TheInstalledProgramReadsItsOwnFormFilesAndLogsIntoANewFolder) {
  NEED_EMULATOR();
  const InstalledTree tree;
  for (const char* file : {"bin/gmecm", "share/gmecm/165form.dat", "share/gmecm/730form.dat",
                           "share/gmecm/LT1form.dat", "lib/systemd/system/gmecm-log.service",
                           "lib/udev/rules.d/70-gmecm.rules", "lib/sysusers.d/gmecm.conf"})
    ASSERT_TRUE(std::filesystem::is_regular_file(tree / file)) << file;
  // The modules where the program looks for them beside its binary, those built.
  EXPECT_TRUE(std::filesystem::is_regular_file(tree / "lib/gmecm/gmecm-png.so"));
  EXPECT_EQ(std::filesystem::is_regular_file(tree / "lib/gmecm/gmecm-window.so"),
            GMECM_HAS_WINDOW != 0);
  EXPECT_EQ(std::filesystem::is_regular_file(tree / "lib/gmecm/gmecm-sound.so"),
            GMECM_HAS_SOUND != 0);
  EXPECT_EQ(std::filesystem::is_regular_file(tree / "lib/gmecm/gmecm-sixel.so"),
            GMECM_HAS_SIXEL != 0);
  const std::filesystem::path form = tree / "share/gmecm/730form.dat";
  std::string text = test::ReadText(form);
  const std::size_t at = text.find("\"PROMIDA\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 9, "\"INSTALLED\"");
  test::WriteBytes(form, std::vector<std::uint8_t>(text.begin(), text.end()));

  const test::TempDir& work = tree.work();
  const std::string link = (work / "ttyECM").string();
  test::Emulator ecm({"--ecm", "730", "--link", link});
  ASSERT_FALSE(ecm.path().empty());
  const std::filesystem::path dir = work / "card/gmecm/logs";
  test::LogProcess run(tree / "bin/gmecm",
                       {"--com1", link, "--ecm", "730", "--full", "--update", "0.1", "--dir",
                        dir.string(), "--for", "3"},
                       work / "said.txt");
  const std::optional<int> status = run.Wait(20000);
  ASSERT_TRUE(status && WIFEXITED(*status)) << run.Said();
  EXPECT_EQ(WEXITSTATUS(*status), kLogExitOk) << run.Said();

  std::vector<std::filesystem::path> logs;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".csv") logs.push_back(entry.path());
  ASSERT_EQ(logs.size(), 1u) << run.Said();
  const std::vector<std::string> lines = test::Lines(test::ReadText(logs[0]));
  ASSERT_GT(lines.size(), 5u) << run.Said();
  EXPECT_TRUE(lines[1].starts_with("Elapsed(s),INSTALLED,")) << lines[1];
  std::set<std::string> said;
  for (const std::string& line : TextLines(run.Said())) {
    EXPECT_TRUE(said.insert(line).second) << "said twice: " << line;
    EXPECT_EQ(line.find("picture"), std::string::npos) << line;
  }
}

// The unit systemd-analyze verifies as installed, runs the installed program as a user of
// its own in the dialout group on the udev rule's name of the adapter, and is not started
// again after a mistake in its options or on a full card.
TEST(Install, TheShippedUnitVerifiesAndRunsTheInstalledProgram) {
  const InstalledTree tree;
  const std::filesystem::path unit = tree / "lib/systemd/system/gmecm-log.service";
  const std::map<std::string, std::string> keys = UnitKeys(test::ReadText(unit));
  EXPECT_TRUE(keys.at("ExecStart").starts_with((tree / "bin/gmecm").string() + " log "));
  EXPECT_NE(keys.at("ExecStart").find("--com1 /dev/gmecm-aldl "), std::string::npos);
  EXPECT_EQ(keys.at("User"), "gmecm");
  EXPECT_EQ(keys.at("SupplementaryGroups"), "dialout");
  EXPECT_EQ(keys.at("Restart"), "on-failure");
  std::set<std::string> kept_down;
  const std::string codes = keys.at("RestartPreventExitStatus") + " ";
  for (std::size_t start = 0, end; (end = codes.find(' ', start)) != std::string::npos;
       start = end + 1)
    if (end > start) kept_down.insert(codes.substr(start, end - start));
  EXPECT_TRUE(kept_down.contains(std::to_string(kLogExitUsage)));
  EXPECT_TRUE(kept_down.contains(std::to_string(kLogExitDiskFull)));

  const std::string rule = test::ReadText(tree / "lib/udev/rules.d/70-gmecm.rules");
  EXPECT_NE(rule.find("SYMLINK+=\"gmecm-aldl\""), std::string::npos);
  EXPECT_NE(rule.find("ENV{SYSTEMD_WANTS}+=\"gmecm-log.service\""), std::string::npos);
  const std::string users = test::ReadText(tree / "lib/sysusers.d/gmecm.conf");
  EXPECT_NE(users.find("m gmecm dialout"), std::string::npos);

  const test::TempDir& work = tree.work();
  if (RunShellCommand("systemd-analyze --version", work / "version.txt") != 0)
    GTEST_SKIP() << "systemd-analyze cannot run here: " << test::ReadText(work / "version.txt");
  EXPECT_EQ(
      RunShellCommand("systemd-analyze verify " + ShellQuoted(unit.string()), work / "verify.txt"),
      0)
      << test::ReadText(work / "verify.txt");
  EXPECT_EQ(test::ReadText(work / "verify.txt"), "");
}

}  // namespace
}  // namespace gmecm::shell
