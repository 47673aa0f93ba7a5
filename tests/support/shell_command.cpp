/*
 * Builds command lines for the shell, runs them and waits for their end, handing back an exit code
 * or the collected output.
 */
#include "support/shell_command.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace gmecm::test {

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so it closes them, adds \' and reopens:
  // it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

int RunShellCommand(const std::string& command, const std::filesystem::path& output) {
  const int status =
      std::system((command + " >" + ShellQuoted(output.string()) + " 2>&1 </dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ScriptRun RunPythonCheck(const std::string& python, const char* script,
                         const std::string& arguments) {
  ScriptRun run;
  ::setenv("GMECM_CHECK", script, 1);
  // The shell does not parse the expanded variable again, so the script arrives as one word.
  if (FILE* p = ::popen((python + " -c \"$GMECM_CHECK\" " + arguments + " 2>&1").c_str(), "r")) {
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p) != nullptr) run.output += buf;
    run.status = ::pclose(p);
  }
  ::unsetenv("GMECM_CHECK");
  return run;
}

}  // namespace gmecm::test
