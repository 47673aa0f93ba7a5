#pragma once
// A line nobody is on: a pseudo-terminal whose far side is held open and never answers,
// not even with the echo.

#include <string>

namespace gmecm::test {

class SilentLine {
 public:
  SilentLine();  // aborts when the system gives no pseudo-terminal
  ~SilentLine();
  SilentLine(const SilentLine&) = delete;
  SilentLine& operator=(const SilentLine&) = delete;
  // The device to open as the serial port.
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace gmecm::test
