// Measures what waiting costs: runs the real binary on a pseudo-terminal showing the
// splash screen for 10 seconds and prints its CPU seconds per wall second.
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

int main(int argc, char** argv) {
  const char* binary = argc > 1 ? argv[1] : GMECM_BINARY;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  const auto dir =
      std::filesystem::temp_directory_path() / ("gmecm-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    execl(binary, binary, "--sound", "off", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Keep reading what the program writes so it never blocks on a full pty.
  const auto start = std::chrono::steady_clock::now();
  char buf[4096];
  while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(master, &set);
    timeval tv{0, 100000};
    if (select(master + 1, &set, nullptr, nullptr, &tv) > 0 && read(master, buf, sizeof buf) <= 0)
      break;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  close(master);
  std::filesystem::remove_all(dir);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("splash screen: %.4f CPU seconds in %.2f wall seconds = %.5f CPU s per wall s\n", cpu,
              wall, cpu / wall);
  return 0;
}
