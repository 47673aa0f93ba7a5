#pragma once
// A terminal emulator (libvterm) for tests: feed it what a program wrote to its terminal
// and read back the screen as a person would see it: rows of UTF-8 text, the colours of
// each cell, the cursor.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty.hpp"

struct VTerm;
struct VTermScreen;

namespace gmecm::test {

struct VtermCell {
  std::string text = " ";  // UTF-8; a blank for an empty cell
  int foreground = -1;     // colour index 0-255, -1 for the terminal's default colour
  int background = -1;
  bool bold = false;
  bool reverse = false;
  bool blink = false;

  // The PC colours the program meant: foreground 0-15 (a bold base colour counts as its
  // bright one, as the 8-colour rule draws it), background 0-7; -1 for a default colour
  // or an index above 15. Reverse video swaps them.
  int PcForeground() const;
  int PcBackground() const;
  // PcForeground() + 16 * PcBackground(), the attribute byte without blink; -1 when either
  // is a default colour.
  int PcAttribute() const;
};

class VtermScreen {
 public:
  explicit VtermScreen(int rows = 25, int columns = 80);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);
  // Feeds the part of `output` (the whole output of a program so far) not yet fed.
  void Sync(const std::string& output);
  void Resize(int rows, int columns);

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  // Rows and columns count from 1. A row is all its cells, trailing blanks included.
  std::string Row(int row) const;
  // All rows, trailing blanks removed, one line each: for failure messages.
  std::string Text() const;
  VtermCell Cell(int row, int column) const;
  // True when some row contains `text`.
  bool Shows(std::string_view text) const;

  int CursorRow() const;
  int CursorColumn() const;
  bool CursorVisible() const { return cursor_visible_; }
  bool AltScreen() const { return alt_screen_; }

 private:
  static int OnTermProp(int prop, void* value, void* user);
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_ = 0, columns_ = 0;
  std::size_t fed_ = 0;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
};

// How long a wait for the screen lasts at most: a bound for a machine under load (a
// sanitizer build beside other builds), not a time the program must keep; a wait that
// holds returns at once.
inline constexpr int kScreenWaitMs = 20000;

// The broken UTF-8 in what a program wrote to its terminal (`output`, read in pieces that
// ended at `read_ends`): one line each for the first few, with the offset, the bytes
// around it and whether a read ended inside it; empty when there is none. The program
// never writes broken UTF-8, so any tells that bytes were lost or changed on the way, and
// a terminal emulator shows them as U+FFFD.
std::string Utf8Faults(std::string_view output, const std::vector<std::size_t>& read_ends);

// Reads the program's output into `screen` until `done(screen)` holds or `timeout_ms`
// passed; returns whether it held. When it does not, says on stderr what Utf8Faults found
// in the program's output, if anything, and keeps the raw output (and where each read
// ended) in the folder GMECM_TEST_KEEP_OUTPUT names, when it is set.
bool WaitForScreen(PtyProcess& process, VtermScreen& screen,
                   const std::function<bool(const VtermScreen&)>& done,
                   int timeout_ms = kScreenWaitMs);
// Same, for a row that contains `text`.
bool WaitForRowText(PtyProcess& process, VtermScreen& screen, int row, std::string_view text,
                    int timeout_ms = kScreenWaitMs);

// Same, for `text` anywhere on the screen.
bool WaitForText(PtyProcess& process, VtermScreen& screen, std::string_view text,
                 int timeout_ms = kScreenWaitMs);

}  // namespace gmecm::test
