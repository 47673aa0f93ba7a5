#pragma once
// Command lines for /bin/sh in tests that run installed programs and scripts.

#include <filesystem>
#include <string>

namespace gmecm::test {

// `text` as one word for /bin/sh: in single quotes, each ' in it as '\''.
std::string ShellQuoted(const std::string& text);

// Runs a shell command line with stdin from /dev/null, stdout and stderr into `output`;
// its exit code (-1 when it did not end by itself).
int RunShellCommand(const std::string& command, const std::filesystem::path& output);

// What a check script said (stdout and stderr together) and its wait status (-1 when it
// could not be started).
struct ScriptRun {
  int status = -1;
  std::string output;
};

// Runs the Python `script` with `python` as `python -c SCRIPT ARGUMENTS`, the script given
// through the environment (GMECM_CHECK) so that no quoting touches it; `arguments` are shell
// words, quoted by the caller.
ScriptRun RunPythonCheck(const std::string& python, const char* script,
                         const std::string& arguments);

}  // namespace gmecm::test
