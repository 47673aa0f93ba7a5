#pragma once
// The virtual ECM as a child process, for tests of the real serial path. (The program
// fixture's real-time keys wait on the serial port's descriptor as the terminal does.)

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gmecm::test {

// True when the build made the emulator (GMECM_EMULATOR names it).
bool HaveEmulator();

#define NEED_EMULATOR() \
  if (!::gmecm::test::HaveEmulator()) GTEST_SKIP() << "ecm-emulator was not built"

// The drive's packs as `ecm-emulator ARGS --dump-drive SECONDS` prints them, one every
// 0.1 s of drive time: the 63 bytes of each. Throws when it fails.
std::vector<std::vector<std::uint8_t>> DumpDrive(const std::vector<std::string>& args,
                                                 double seconds);

class Emulator {
 public:
  // Starts ecm-emulator with `args` and reads the device path it prints.
  explicit Emulator(const std::vector<std::string>& args);
  ~Emulator();  // ends it
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // The device path of its first line; empty when it printed none.
  const std::string& path() const { return path_; }
  // The next path it prints (after a hang-up and comeback); empty after `timeout_ms`.
  std::string NextPath(int timeout_ms = 3000);
  // What it wrote on stderr so far (its --verbose log, complaints).
  std::string ErrorOutput();

  // Its request log (--verbose): the requests it received so far, in order, each as its
  // bytes in hexadecimal ("F4 57 01 00 B4").
  std::vector<std::string> Requests();
  // How many of the requests so far begin with `bytes` ("F4 56 0A" for mode 10).
  int RequestCount(std::string_view bytes);
  // Waits until a line of its --verbose log begins with `start` ("request: F4 56 09 AD",
  // "chatter: ", "hang-up"), at most `timeout_ms`; whether one did.
  bool WaitForLogLine(std::string_view start, int timeout_ms = 3000);

 private:
  std::string ReadLine(int timeout_ms);

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string out_buffer_;
  std::string err_text_;
  std::string path_;
};

}  // namespace gmecm::test
