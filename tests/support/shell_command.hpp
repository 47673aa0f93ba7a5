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

}  // namespace gmecm::test
