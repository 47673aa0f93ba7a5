#pragma once
// The real terminal: shows the in-memory text screen through ncursesw and reads the
// keyboard and mouse bytes itself (ncurses does not decode input here).
//
// Input: stdin bytes go to the KeyDecoder. Three keys never reach the program:
//   Ctrl-C (byte 3) and Ctrl-\ (byte 28) request a quit, as SIGINT and SIGQUIT would
//   (see os/signals.hpp); Ctrl-Z (byte 26) suspends the program like SIGTSTP.
//   The terminal runs in raw mode, so the tty sends these as plain bytes.
// Output: Present() sends only the cells that changed since the last one. It never waits for
// the terminal: ncurses writes into memory, and what the terminal cannot take at once waits
// in a PendingOutput (terminal/pending_output) on a non-blocking descriptor of its own. While
// bytes wait no new frame is made; once they are out, the next one goes from the screen as
// it is then against what the terminal has, so frames in between are dropped and the
// exchanges, the log and the dump go on whatever the terminal does. While a graphics
// screen it was given is up, the terminal shows that instead: through the picture
// presenter chosen at start (pictures/picture_presenter: sixel or kitty pictures, or a
// window, whose keys come in like the terminal's), else as braille text
// (pictures/text_graphics), again only the cells that changed. Blinking
// cells blink in software. A terminal smaller than 80 x 25 shows a one-line notice
// until it is large enough again.
//
// ncurses keeps global state: one Terminal at a time.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <termios.h>

#include "keys/key_decoder.hpp"
#include "keys/keyboard.hpp"
#include "os/clock.hpp"
#include "os/memory_file.hpp"
#include "os/unique_fd.hpp"
#include "pictures/graphics_query.hpp"
#include "pictures/picture_state.hpp"
#include "terminal/pending_output.hpp"
#include "video/graphics_screen.hpp"
#include "video/text_screen.hpp"

struct screen;  // ncurses' SCREEN

namespace gmecm::terminal {

// How one attribute byte (blink bit aside) is shown on a terminal with a number of
// colours and colour pairs. Colour numbers are curses numbers.
struct CellLook {
  int pair = 0;          // colour pair; 0 when the terminal has no colours
  bool bold = false;     // the bright half of the colours on 8-colour terminals
  bool reverse = false;  // terminals without colours: a coloured background
  bool blank = false;    // foreground and background look alike: draw a blank
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

struct PairColours {
  int pair = 0;
  int foreground = 0;
  int background = 0;
  friend bool operator==(const PairColours&, const PairColours&) = default;
};

// PC colour 0-7 to curses colour 0-7.
int CursesColour(int pc_colour);

class ColourPlan {
 public:
  // With 16 colours or more, bright foregrounds are colours 8-15; with 8, the base colour
  // and bold. Pair 0 cannot be changed, so the plan uses pairs from 1 when it can; with
  // exactly 64 pairs and 8 colours it needs all of them and shows black on black (the
  // one combination without a pair) as a blank.
  ColourPlan(int colours, int pairs);
  CellLook Look(std::uint8_t attribute) const;
  // The pairs to set up with init_pair.
  const std::vector<PairColours>& Pairs() const { return pairs_; }
  bool BrightColours() const { return foregrounds_ == 16; }

 private:
  int PairNumber(int foreground, int background) const;
  int foregrounds_ = 0;  // 16, 8, or 0 without colours
  bool tight_ = false;   // exactly as many pairs as combinations: pair 0 is missing
  std::vector<PairColours> pairs_;
};

// How a CP437 character is shown without a UTF-8 locale.
struct NarrowGlyph {
  enum class Kind {
    kAscii,        // `ch` itself
    kLineDrawing,  // `ch` is the VT100 line-drawing key (acsc), as in ACS_HLINE = 'q'
    kSolid,        // a blank in reverse video: the cell filled with the foreground
  };
  Kind kind = Kind::kAscii;
  char ch = ' ';
  friend bool operator==(const NarrowGlyph&, const NarrowGlyph&) = default;
};
NarrowGlyph NarrowGlyphFor(std::uint8_t cp437);

// Appears when the terminal is smaller than the text screen; the notice fits `columns`.
std::string SizeNotice(int columns, int rows);

struct TerminalOptions {
  int input_fd = 0;
  int output_fd = 1;
  std::string term;  // the terminal type; empty: $TERM
  bool mouse = true;
  // How a graphics screen is shown; auto asks the terminal at start (graphics_query).
  pictures::GraphicsMode graphics = pictures::GraphicsMode::kText;
};

class Terminal final : public keys::InputSource {
 public:
  // Takes over the terminal: alternate screen, raw mode, colours, mouse reporting.
  // Installs the signal handlers if main() has not. Throws std::runtime_error when the
  // descriptors are not a terminal or the terminal type is unknown.
  Terminal(video::TextScreen& screen, const os::Clock& clock, TerminalOptions options = {});
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Presents the screen if it changed, then returns the next key or click.
  std::optional<keys::InputEvent> Poll() override;
  // Sleeps until input, a wake descriptor, a signal, or `max_ms` (negative: no limit),
  // waking on the way only to complete a lone Esc and to blink; presents changes.
  void WaitForInput(int max_ms, std::span<const int> wake_fds) override;

  // Sends the cells that changed since the last call and places the cursor.
  void Present();
  // The graphics screen to show instead of the text screen while it is up (null: none).
  // It must outlive the terminal or be taken back first.
  void ShowGraphics(const video::GraphicsScreen* graphics) { pictures_.Show(graphics); }
  // Draws every cell again (after something else wrote to the terminal).
  void Redraw();
  // Gives the terminal back, stops the process until it is continued, takes it again.
  void Suspend();
  void Bell();
  // For MakeSpeaker: `terminal` is a Terminal*.
  static void RingBell(void* terminal);

  // Mouse off, leaves the alternate screen, restores the termios found at start. Waits at
  // most kLeaveWaitMs for a terminal that does not read.
  void Close();

  bool Utf8() const { return utf8_; }
  // The presenter of the graphics screen chosen at start, and what the terminal said.
  const pictures::GraphicsChoice& Graphics() const { return pictures_.Choice(); }
  bool Fits() const { return fits_; }

  // The blink half-period: blinking glyphs show for this long, then a blank as long.
  static constexpr std::int64_t kBlinkMicros = 500'000;
  // How long leaving the screen (Close, Suspend) waits for the terminal to take its bytes.
  static constexpr int kLeaveWaitMs = 1000;

  // Bytes the terminal has not taken yet.
  std::size_t PendingBytes() const { return output_.HeldBytes(); }

 private:
  // Opens the terminal's files and ncurses' screen on them; throws std::runtime_error,
  // with nothing left open, when it cannot. The public constructor takes over from there.
  struct OpenFiles {};
  Terminal(video::TextScreen& screen, const os::Clock& clock, TerminalOptions options, OpenFiles);
  void TakeOver();
  void StartGraphics();
  void Service();
  void PresentIfNeeded();
  bool NeedsPresent() const;
  bool BlinkOn() const;
  void DrawCell(int row, int column, video::Cell shown);
  void DrawWide(int row, int column, char32_t ch, const CellLook& look);
  void PresentPicture();
  void PresentImage();
  void DrawNotice();
  void Resize();
  void EnterScreen();
  void LeaveScreen();
  void ReadInput();
  void TakeDecoded();
  void WriteOut(std::string_view bytes);
  void TakeCursesOutput();
  void Send();
  void SetMode(const termios& mode);
  std::int64_t NowMs() const { return clock_.MonotonicMicros() / 1000; }

  struct DeleteScreen {
    void operator()(::screen* curses) const;
  };

  video::TextScreen& screen_;
  const os::Clock& clock_;
  TerminalOptions options_;
  termios original_{};
  termios program_mode_{};  // raw mode as ncurses set it up
  // ncurses' streams, on copies of the terminal's descriptors. Output: ncurses writes
  // into a memory file (capture_, in the place of its output stream's descriptor once it
  // is set up); the bytes go to the terminal through out_fd_, non-blocking.
  os::UniqueFile out_file_;
  os::UniqueFile in_file_;
  NonBlockingOutput out_fd_;
  os::MemoryFile capture_;
  std::unique_ptr<::screen, DeleteScreen> curses_;
  bool open_ = false;
  FdSink sink_{-1};
  PendingOutput output_{sink_};
  std::uint64_t bell_until_ = 0;  // a bell waits while fewer bytes than this went out
  bool utf8_ = false;
  bool input_gone_ = false;
  ColourPlan plan_{0, 0};
  keys::KeyDecoder decoder_;
  std::deque<keys::InputEvent> pending_;

  // What the terminal shows: the cells as sent (blink applied, blink bit cleared).
  std::vector<video::Cell> shadow_;
  bool shadow_valid_ = false;
  std::uint64_t presented_generation_ = 0;
  bool presented_blink_on_ = true;
  bool has_blink_ = false;
  int cursor_shown_ = -1;  // curs_set state sent, -1 unknown

  // The graphics screen shown instead while it is up, its presenter and what was sent.
  pictures::PictureState pictures_;
  int cursor_row_ = 0, cursor_column_ = 0;
  int lines_ = 0, columns_ = 0;
  bool fits_ = false;
  bool notice_shown_ = false;
};

}  // namespace gmecm::terminal
