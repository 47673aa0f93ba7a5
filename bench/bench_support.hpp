#pragma once
// What the benchmarks share: the virtual ECM as a child process, a keyboard without keys
// whose waits sleep on the wake descriptors as the terminal's do, a silent speaker, and
// the process's CPU and wall clocks.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "keys/keyboard.hpp"
#include "keys/sleeping_input.hpp"
#include "peripherals/speaker.hpp"

namespace gmecm::bench {

#ifdef GMECM_EMULATOR
inline constexpr const char* kEmulator = GMECM_EMULATOR;
#else
inline constexpr const char* kEmulator = "";
#endif

// No keys; waits sleep on the wake descriptors as the terminal's do.
// No keys; a wait sleeps on the port (the program's own input for runs without a terminal).
using keys::SleepingInput;

struct Quiet final : peripherals::Speaker {
  void Beep() override {}
  void Tone(double, double) override {}
  void Rest(double) override {}
};

struct Child {
  pid_t pid = -1;
  std::string path;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

inline bool Start(Child& child, const char* emulator, std::vector<std::string> args) {
  int out[2];
  if (pipe(out) != 0) return false;
  args.insert(args.begin(), emulator);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  child.pid = fork();
  if (child.pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(out[1], 1);
    close(out[0]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') child.path += c;
  close(out[0]);
  return !child.path.empty();
}

inline double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace gmecm::bench
