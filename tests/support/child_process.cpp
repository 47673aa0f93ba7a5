/*
 * Starts a program by fork and exec, and sees that it is reaped once, either by Ended or by the
 * destructor. The process id is the shared state: above zero it names a child still to be waited
 * for.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/test_label.hpp"

namespace gmecm::test {

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::filesystem::path& working_directory, const std::filesystem::path& output) {
  RequireLabel("starts " + (argv.empty() ? std::string("a program") : argv[0]), {"terminal"});
  pid_ = fork();
  if (pid_ == 0) {
    // Runs in the child, so the test's own environment stays as it was.
    for (const std::string& entry : env) {
      const std::size_t equals = entry.find('=');
      const std::string name = entry.substr(0, equals), value = entry.substr(equals + 1);
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    // Changing directory comes before opening the output, so a relative output path is taken from
    // the new directory. _exit skips the exit handlers and stdio buffers copied from the test
    // process.
    if (!working_directory.empty() && chdir(working_directory.c_str()) != 0) _exit(126);
    if (!output.empty()) {
      const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(126);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
}

bool Child::Ended() {
  if (pid_ <= 0) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  // Forgets the reaped id, which the system may reuse, so the destructor cannot signal another
  // process.
  pid_ = -1;
  return true;
}

Child::~Child() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

}  // namespace gmecm::test
