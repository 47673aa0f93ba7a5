#pragma once
// The virtual ECM as a child process, and a keyboard source that waits in real time (on
// the serial port's descriptor too), for tests of the real serial path.

#include <sys/types.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/keyboard.hpp"

namespace gmecm::test {

// True when the build made the emulator (GMECM_EMULATOR names it).
bool HaveEmulator();

#define NEED_EMULATOR() \
  if (!::gmecm::test::HaveEmulator()) GTEST_SKIP() << "ecm-emulator was not built"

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

 private:
  std::string ReadLine(int timeout_ms);

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string out_buffer_;
  std::string err_text_;
  std::string path_;
};

// Keys given by the test, there from the start; waits sleep for real on the wake
// descriptors (the serial port), as the terminal does.
class RealTimeInput final : public platform::InputSource {
 public:
  void Key(std::string key) { keys_.push_back(std::move(key)); }
  std::optional<platform::InputEvent> Poll() override;
  void WaitForInput(int max_ms, std::span<const int> wake_fds) override;

 private:
  std::deque<std::string> keys_;
};

}  // namespace gmecm::test
