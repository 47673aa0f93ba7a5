// Measures `gmecm log`, the data log without a terminal, as a board in the car runs it: the
// real binary against the virtual ECM at 8192 baud with the wire's pace, UpdateTime 0.05 s
// (faster than the wire allows), for each ECM type. Prints the data packs logged per second
// against the wire's limit (request, reply and the ECM's 5 ms turnaround back to back) and
// the binary's CPU seconds per wall second.
//
//   bench_headless_log [SECONDS [EMULATOR]]     (default 10 s each)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "decode/ecm_profile.hpp"

namespace {

using namespace gmecm;

// Record lines of the data logs in `dir`: neither the two header lines nor empty ones.
int RecordLines(const std::filesystem::path& dir) {
  int records = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".csv") continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 0; std::getline(in, line); ++n)
      if (n >= 2 && line != "\r" && !line.empty()) ++records;
  }
  return records;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const char* emulator = argc > 2 ? argv[2] : bench::kEmulator;
  if (emulator[0] == '\0') {
    std::fprintf(stderr, "bench_headless_log: no ecm-emulator\n");
    return 1;
  }
  std::printf("gmecm log at UpdateTime 0.05 s, 8192 baud with the wire's pace, %.0f s each:\n",
              seconds);
  const struct {
    const char* flag;
    decode::EcmType type;
  } ecms[] = {{"165", decode::EcmType::kEcm165},
              {"730", decode::EcmType::kEcm730},
              {"lt1", decode::EcmType::kLt1}};
  for (const auto& ecm : ecms) {
    const decode::EcmProfile* profile = decode::FindEcmProfile(static_cast<float>(ecm.type));
    if (profile == nullptr) continue;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("gmecm-bench-log-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    bench::Child ecm_process;
    if (!bench::Start(ecm_process, emulator, {"--ecm", ecm.flag})) {
      std::fprintf(stderr, "bench_headless_log: the emulator did not start\n");
      return 1;
    }
    char duration[32];
    std::snprintf(duration, sizeof duration, "%g", seconds);
    std::vector<std::string> args = {GMECM_BINARY, "log",      "--com1", ecm_process.path, "--ecm",
                                     ecm.flag,     "--update", "0.05",   "--brief",        "--dir",
                                     dir.string(), "--for",    duration};
    std::vector<char*> argv_log;
    for (std::string& a : args) argv_log.push_back(a.data());
    argv_log.push_back(nullptr);
    const double wall_start = bench::WallSeconds();
    const pid_t pid = fork();
    if (pid == 0) {
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 2);
      execv(argv_log[0], argv_log.data());
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall = bench::WallSeconds() - wall_start;
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // One record a pack: the closing record takes the newest one's place.
    const int packs = RecordLines(dir);
    const double bytes = static_cast<double>(profile->DataRequest.size()) + 3 + 63 + 1;
    const double wire_limit = 1.0 / (bytes * 10.0 / 8192.0 + 0.005);
    const double rate = packs / seconds;
    std::printf(
        "  %-8s %6.2f packs/s, wire limit %5.2f (%.3f of it), CPU %.4f s per wall second%s\n",
        std::string(profile->Name).c_str(), rate, wire_limit, rate / wire_limit, cpu / wall,
        WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : " (failed)");
    std::filesystem::remove_all(dir);
  }
  return 0;
}
