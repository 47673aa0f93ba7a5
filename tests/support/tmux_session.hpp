#pragma once
// tmux on a socket of the test's own, without a desktop: a program run in a pane of 80 x 25,
// keys sent by tmux's names for them, the pane's rows read back as text.

#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace gmecm::test {

class TmuxSession {
 public:
  // Starts `command` in `dir`; the socket is named after `name` and the test's process.
  TmuxSession(const TempDir& dir, const std::string& name, const std::string& command);
  ~TmuxSession();  // the server ends, and the program with it
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool Started() const { return started_; }
  // tmux send-keys' words, in one command: "Enter", "Escape", "F5", "4 L".
  bool Keys(const std::string& keys) const;
  // The pane's rows once `done` holds for them, or after `timeout_ms` as they are then.
  std::vector<std::string> WaitUntil(
      const std::function<bool(const std::vector<std::string>&)>& done,
      int timeout_ms = 10'000) const;
  std::vector<std::string> WaitFor(const std::string& text, int timeout_ms = 10'000) const;
  std::vector<std::string> Pane() const;

  static bool Shows(const std::vector<std::string>& rows, const std::string& text);
  static std::string Text(const std::vector<std::string>& rows);

 private:
  std::string tmux_;
  bool started_ = false;
};

}  // namespace gmecm::test
