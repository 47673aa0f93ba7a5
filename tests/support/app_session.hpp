#pragma once
// The real gmecm binary on a pseudo-terminal in a directory of the test's, read back
// through a terminal emulator: type keys, wait for what they bring up, check the way out.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty.hpp"
#include "support/temp_dir.hpp"
#include "support/vterm_screen.hpp"

namespace gmecm::test {

// The files a program that was set up once leaves in `dir`: DEFAULT.DAT with today's
// defaults and KLEUR.TAB with the built-in scheme. The real binary started there goes from
// the splash screen straight to the main menu.
void StoreSettledFiles(const std::filesystem::path& dir);

class AppSession {
 public:
  // Runs gmecm --sound off with `extra` arguments in `dir`.
  explicit AppSession(const TempDir& dir, std::vector<std::string> extra = {});

  // Waits until the text shows anywhere on the screen.
  bool WaitFor(std::string_view text, int timeout_ms = kScreenWaitMs) {
    return WaitForText(program_, vt_, text, timeout_ms);
  }
  // Waits until `done` holds for the screen.
  bool WaitUntil(const std::function<bool(const VtermScreen&)>& done,
                 int timeout_ms = kScreenWaitMs) {
    return WaitForScreen(program_, vt_, done, timeout_ms);
  }
  bool Shows(std::string_view text) const { return vt_.Shows(text); }
  void Type(std::string_view keys) { program_.Write(keys); }
  // Types a key and waits for what it brings up.
  bool Press(std::string_view keys, std::string_view then, int timeout_ms = kScreenWaitMs) {
    Type(keys);
    return WaitFor(then, timeout_ms);
  }
  const VtermScreen& Vt() const { return vt_; }
  PtyProcess& Process() { return program_; }

  // Expects the program to end with status 0 and the terminal as it was found.
  void ExpectEndsWellAndGivesTheTerminalBack();

 private:
  PtyProcess program_;
  VtermScreen vt_;
};

}  // namespace gmecm::test
