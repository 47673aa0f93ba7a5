#pragma once
// A child process for the tests that start programs of their own (an X terminal, tmux):
// started with its environment changed, ended with SIGTERM when the test is done with it.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace gmecm::test {

class Child {
 public:
  // Runs `argv` (found on the PATH) with the environment changed by `env` ("NAME=value",
  // "NAME=" to unset), in `working_directory` when one is given, its standard output and
  // error written to the file `output` when one is given.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::filesystem::path& working_directory = {},
        const std::filesystem::path& output = {});
  ~Child();
  Child(const Child&) = delete;
  // True once the program has ended (it is waited for then).
  bool Ended();
  Child& operator=(const Child&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace gmecm::test
