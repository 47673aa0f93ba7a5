// The real binary as a user outside the dialout group, in tmux, against a serial device that
// only root and the dialout group may open: the link-test screen must show the whole advice.
// It needs root (to make the user and the device's ownership) and useradd, userdel, runuser
// and tmux; without them it is skipped and says why. Everything it makes goes again.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.hpp"
#include "os/clock.hpp"
#include "support/temp_dir.hpp"
#include "support/test_label.hpp"
#include "uikit/colours.hpp"

namespace gmecm {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;  // the exit status, -1 when it could not run or did not exit
  std::string output;
};

// Runs `argv` (found on PATH) with stdout and stderr read back; stdin is /dev/null.
Outcome Run(const std::vector<std::string>& argv) {
  test::RequireLabel("runs " + argv.front(), {"terminal"});
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return {};
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  Outcome outcome;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    outcome.output.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  return outcome;
}

bool OnPath(const std::string& program) {
  return Run({"sh", "-c", "command -v " + program}).status == 0;
}

// A user of its own for the test, in no group but its own; removed with its group at the end.
class TestUser {
 public:
  TestUser() : name_("gmecm-dial-" + std::to_string(getpid())) {
    const Outcome added =
        Run({"useradd", "--no-create-home", "--shell", "/bin/sh", "--user-group", name_});
    if (added.status != 0) {
      problem_ = "useradd " + name_ + " failed: " + added.output;
      return;
    }
    made_ = true;
    const passwd* entry = getpwnam(name_.c_str());
    if (entry == nullptr) {
      problem_ = "the new user " + name_ + " cannot be found";
      return;
    }
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
  }
  ~TestUser() {
    // A process of the user that is still on its way out keeps userdel from working.
    for (int tries = 0; made_ && tries < 50; ++tries) {
      if (Run({"userdel", name_}).status == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (made_) ADD_FAILURE() << "the test user " << name_ << " could not be removed";
  }
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  const std::string& problem() const { return problem_; }
  const std::string& name() const { return name_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  // Whether the user is in group `gid` (its own or as a supplementary one).
  bool InGroup(gid_t gid) const {
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(name_.c_str(), gid_, groups.data(), &count) < 0) return true;
    groups.resize(static_cast<std::size_t>(count));
    for (gid_t g : groups)
      if (g == gid) return true;
    return false;
  }

 private:
  std::string name_;
  std::string problem_;
  bool made_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// A serial device as a udev rule leaves one: owner root, group dialout, mode 660. It is a
// pseudo-terminal whose far side the test holds.
class DialoutDevice {
 public:
  explicit DialoutDevice(gid_t dialout) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      problem_ = "no pseudo-terminal";
      return;
    }
    path_ = ptsname(master_);
    if (chown(path_.c_str(), 0, dialout) != 0 || chmod(path_.c_str(), 0660) != 0)
      problem_ = "cannot give " + path_ + " to the dialout group";
  }
  ~DialoutDevice() {
    if (master_ >= 0) close(master_);
  }
  DialoutDevice(const DialoutDevice&) = delete;
  DialoutDevice& operator=(const DialoutDevice&) = delete;
  const std::string& problem() const { return problem_; }
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
  std::string problem_;
};

// The children of `pid`, as the kernel lists them.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  if (pid <= 0) return children;
  const std::string self = std::to_string(pid);
  std::ifstream in("/proc/" + self + "/task/" + self + "/children");
  for (pid_t child = 0; in >> child;) children.push_back(child);
  return children;
}

// Whether `pid` still runs (a zombie has ended).
bool Alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const std::size_t close_paren = line.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < line.size() &&
         line[close_paren + 2] != 'Z';
}

// A tmux server of the test's own (its socket in the test's directory), 80 x 25.
class Tmux {
 public:
  explicit Tmux(fs::path socket) : socket_(std::move(socket)) {}
  ~Tmux() {
    if (!started_) return;
    // The program ends before its user is removed: runuser does not pass the server's
    // hang-up on, so the program (the pane's child) and runuser are ended by their ids.
    std::vector<pid_t> pids = ChildrenOf(pane_pid_);
    if (pane_pid_ > 0) pids.push_back(pane_pid_);
    for (pid_t pid : pids) kill(pid, SIGTERM);
    Command({"kill-server"});
    for (int waited = 0; waited < 5000; waited += 50) {
      bool any = false;
      for (pid_t pid : pids) any = any || Alive(pid);
      if (!any) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  Outcome Command(std::vector<std::string> args) {
    std::vector<std::string> argv = {
        "env", "-u", "TMUX", "LANG=C.UTF-8", "tmux", "-S", socket_.string(), "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
  }
  bool Start(const fs::path& directory, const std::string& command) {
    started_ =
        Command({"new-session", "-d", "-x", "80", "-y", "25", "-c", directory.string(), command})
            .status == 0;
    if (started_)
      pane_pid_ = std::atoi(Command({"display-message", "-p", "#{pane_pid}"}).output.c_str());
    return started_;
  }
  std::vector<std::string> Screen() {
    std::vector<std::string> rows;
    std::istringstream in(Command({"capture-pane", "-p"}).output);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
  }
  std::string Text() {
    std::string text;
    for (const std::string& row : Screen()) text += row + "\n";
    return text;
  }
  bool WaitFor(const std::string& text, int timeout_ms = 20000) {
    for (int waited = 0; waited <= timeout_ms; waited += 100) {
      if (Text().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void Keys(const std::string& keys) { Command({"send-keys", "-l", keys}); }

 private:
  fs::path socket_;
  bool started_ = false;
  pid_t pane_pid_ = -1;
};

// DEFAULT.DAT in ECM mode for the ECM 730 and the colour file, owned by `user`.
void PrepareWorkDirectory(const fs::path& dir, const TestUser& user) {
  os::SystemClock clock;
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  settings.EcmType = 2;
  settings.EcmMode = 0;
  fs::create_directory(dir);
  ASSERT_TRUE(config::SaveSettings(settings, dir).ok());
  test::WriteBytes(dir / uikit::kColourFileName, uikit::EncodeColourFile(uikit::kDefaultColours));
  // The form files beside them: the source tree the program would look in may be in a
  // folder the user cannot enter (a clone in a private temporary folder).
  for (const fs::directory_entry& form :
       fs::directory_iterator(fs::path(GMECM_SOURCE_DIR) / "forms"))
    if (form.is_regular_file()) fs::copy_file(form.path(), dir / form.path().filename());
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    ASSERT_EQ(chown(entry.path().c_str(), user.uid(), user.gid()), 0) << entry.path();
  ASSERT_EQ(chown(dir.c_str(), user.uid(), user.gid()), 0) << dir;
}

std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST(DialoutEndToEnd, AUserOutsideTheDialoutGroupReadsTheWholeAdviceOnTheLinkTestScreen) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a test user and a dialout device";
  for (const char* tool : {"useradd", "userdel", "runuser", "tmux"})
    if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
  const group* dialout = getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "there is no dialout group";
  const gid_t dialout_gid = dialout->gr_gid;

  TestUser user;
  if (!user.problem().empty()) GTEST_SKIP() << user.problem();
  ASSERT_FALSE(user.InGroup(dialout_gid)) << user.name() << " must not be in dialout";
  DialoutDevice device(dialout_gid);
  if (!device.problem().empty()) GTEST_SKIP() << device.problem();

  test::TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const fs::path work = dir / "work";
  PrepareWorkDirectory(work, user);
  // A by-id name, as the adapter's udev rule makes it: its length pushed the reason off the
  // row before.
  const fs::path by_id = dir / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  fs::create_symlink(device.path(), by_id);

  // A copy of the program the user may run wherever the build is.
  const fs::path program = dir / "gmecm";
  fs::copy_file(GMECM_BINARY, program);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);

  Tmux tmux(dir / "tmux.sock");
  const std::string command = "runuser -u " + user.name() + " -- " + program.string() +
                              " --sound off --com1 " + by_id.string();
  ASSERT_TRUE(tmux.Start(work, command)) << command;
  ASSERT_TRUE(tmux.WaitFor("GM ECM Communications")) << tmux.Text();
  tmux.Keys(" ");
  ASSERT_TRUE(tmux.WaitFor("Make your choice")) << tmux.Text();
  tmux.Keys("1");
  ASSERT_TRUE(tmux.WaitFor("Press ESC to return to main menu.")) << tmux.Text();
  ASSERT_TRUE(tmux.WaitFor("log in again")) << tmux.Text();

  // The report stands whole on the rows above row 24, wrapped at its blanks.
  const std::vector<std::string> screen = tmux.Screen();
  ASSERT_GE(screen.size(), 23u) << tmux.Text();
  std::string shown;
  for (int row = 19; row <= 23; ++row) {
    const std::string text = Trimmed(screen[static_cast<std::size_t>(row - 1)]);
    if (text.empty()) continue;
    EXPECT_LE(text.size(), 79u);
    shown += (shown.empty() ? "" : " ") + text;
  }
  EXPECT_EQ(shown, "COM1: " + by_id.string() +
                       " may not be opened: you are not in the dialout group: "
                       "sudo usermod -aG dialout $USER, then log in again")
      << tmux.Text();
  // Esc goes back to the menu, and the program ends as it should.
  tmux.Keys("\x1b");
  ASSERT_TRUE(tmux.WaitFor("Make your choice")) << tmux.Text();
  tmux.Keys("9");
  ASSERT_TRUE(tmux.WaitFor("Thanks for using the program.")) << tmux.Text();
  tmux.Keys(" ");
}

TEST(DialoutEndToEnd, TheDoctorTellsAUserOutsideTheDialoutGroupToJoinIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a test user and a dialout device";
  for (const char* tool : {"useradd", "userdel", "runuser"})
    if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
  const group* dialout = getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "there is no dialout group";
  TestUser user;
  if (!user.problem().empty()) GTEST_SKIP() << user.problem();
  ASSERT_FALSE(user.InGroup(dialout->gr_gid)) << user.name() << " must not be in dialout";
  DialoutDevice device(dialout->gr_gid);
  if (!device.problem().empty()) GTEST_SKIP() << device.problem();
  test::TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const fs::path program = dir / "gmecm";
  fs::copy_file(GMECM_BINARY, program);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  const Outcome o = gmecm::Run(
      {"runuser", "-u", user.name(), "--", "sh", "-c",
       "cd " + dir.path().string() + " && ./gmecm doctor --com1 " + device.path() + " 2>&1"});
  EXPECT_EQ(o.status, 1) << o.output;
  EXPECT_EQ(o.output, "FAIL  device: COM1: " + device.path() +
                          " may not be opened: you are not in the dialout group: "
                          "sudo usermod -aG dialout $USER, then log in again\n");
}

}  // namespace
}  // namespace gmecm
