#include "support/shell_command.hpp"

#include <sys/wait.h>

#include <cstdlib>

namespace gmecm::test {

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int RunShellCommand(const std::string& command, const std::filesystem::path& output) {
  const int status =
      std::system((command + " >" + ShellQuoted(output.string()) + " 2>&1 </dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace gmecm::test
