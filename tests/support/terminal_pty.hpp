#pragma once
// A pseudo-terminal for a Terminal under test in this process: the program's side (the
// slave) and the terminal's side (the master), in the UTF-8 locale the Terminal wants while
// it lives.

#include <string>
#include <string_view>

#include "terminal/terminal.hpp"

namespace gmecm::test {

class TerminalPty {
 public:
  // Throws std::runtime_error when no pseudo-terminal can be had.
  explicit TerminalPty(int rows = 25, int columns = 80);
  ~TerminalPty();
  TerminalPty(const TerminalPty&) = delete;
  TerminalPty& operator=(const TerminalPty&) = delete;

  int Master() const { return master_; }
  int Slave() const { return slave_; }
  // Options for a Terminal on the slave side as xterm, without the mouse.
  terminal::TerminalOptions Options(pictures::GraphicsMode mode) const {
    return {slave_, slave_, "xterm-256color", false, mode};
  }
  // `bytes` as the terminal sends them (answers to the program's questions, keys).
  void Answer(std::string_view bytes) const;
  // What the program wrote since the last call, read until the line has been quiet for
  // `quiet_ms`.
  std::string Take(int quiet_ms = 200) const;

 private:
  int master_ = -1, slave_ = -1;
};

}  // namespace gmecm::test
