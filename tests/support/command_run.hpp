#pragma once
// One run of a command of the program (gmecm cells, gmecm plot, ...) through its Run
// function, its stdout and stderr caught in temporary files.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace gmecm::test {

// What one run of the command said and returned.
struct CommandRun {
  int status = -1;
  std::string out, err;
};

// A command's Run function: the arguments after its name, the current folder, stdout and
// stderr; it returns the exit status.
using CommandMain = int (*)(const std::vector<std::string>& args,
                            const std::filesystem::path& work_dir, std::FILE* out, std::FILE* err);

// Runs `command` with `args` in `dir`.
CommandRun RunCommand(CommandMain command, const std::filesystem::path& dir,
                      const std::vector<std::string>& args);

}  // namespace gmecm::test
