/*
 * Shows an 80x25 text screen, or a picture, on a real terminal through ncurses and turns the
 * terminal's bytes into input events. Construction takes the terminal over, and Close or the
 * destructor gives it back. Once the screen is up, Poll and WaitForInput drive the work: Service
 * handles stop, continue and resize requests and presents changes, ReadInput feeds the decoder,
 * and TakeDecoded fills pending_. When a non-blocking descriptor was obtained, ncurses writes to a
 * memory file, and Send moves those bytes to output_, so a slow terminal delays frames and not the
 * program. The flags and the shadow copy record what the terminal is believed to show; code that
 * disturbs the screen must invalidate them.
 */
#include "terminal/terminal.hpp"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "os/signals.hpp"
#include "video/cp437.hpp"

#define NCURSES_NOMACROS
#include <curses.h>

namespace gmecm::terminal {
namespace {

// The PC numbers colours with blue as bit 0 and red as bit 2, curses the other way round: PC blue
// 1 becomes 4 and brown 6 becomes 3, while green and magenta keep their numbers.
constexpr int kPcToCurses[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Mode 1000 reports button presses and releases, and 1006 selects the SGR form of those reports,
// whose coordinates are decimal numbers and not single bytes.
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1000l\x1b[?1006l";

// ASCII stand-ins for codes 0-31, 127 and 128-255 where no line-drawing glyph fits.
constexpr char kLowAscii[] = " oo****o#o#mf!!*><|!PS-|^v><L-^v";
// 32 characters and the closing NUL. NarrowGlyphFor indexes the table directly, so a character
// lost in an edit has to stop the build.
static_assert(sizeof kLowAscii == 33);
constexpr char kHighAscii[] =
    "CueaaaaceeeiiiAA"  // 128
    "EaAooouuyOUcLYPf"  // 144
    "aiounNao?--?"
    "?!<>"               // 160
    "################"   // 176 (line drawing and blocks, below)
    "################"   // 192
    "################"   // 208
    "aBGpSsutFOOd8fen"   // 224
    "=###()/~#..vn2# ";  // 240
// 128 characters and the closing NUL, indexed by code - 128.
static_assert(sizeof kHighAscii == 129);

struct LineGlyph {
  std::uint8_t code;
  NarrowGlyph glyph;
};
// The character names a glyph of the VT100 line-drawing set, which DrawCell looks up through
// NCURSES_ACS; it is not the character shown.
constexpr NarrowGlyph Line(char ch) {
  return {NarrowGlyph::Kind::kLineDrawing, ch};
}
constexpr NarrowGlyph Ascii(char ch) {
  return {NarrowGlyph::Kind::kAscii, ch};
}
// A space that DrawCell shows in reverse video, which fills the cell with its foreground colour.
constexpr NarrowGlyph kSolid{NarrowGlyph::Kind::kSolid, ' '};

// Double lines are shown as single ones: VT100 line drawing has no double lines.
constexpr LineGlyph kLineGlyphs[] = {
    {176, Line('a')}, {177, Line('a')}, {178, Line('a')}, {179, Line('x')}, {180, Line('u')},
    {181, Line('u')}, {182, Line('u')}, {183, Line('k')}, {184, Line('k')}, {185, Line('u')},
    {186, Line('x')}, {187, Line('k')}, {188, Line('j')}, {189, Line('j')}, {190, Line('j')},
    {191, Line('k')}, {192, Line('m')}, {193, Line('v')}, {194, Line('w')}, {195, Line('t')},
    {196, Line('q')}, {197, Line('n')}, {198, Line('t')}, {199, Line('t')}, {200, Line('m')},
    {201, Line('l')}, {202, Line('v')}, {203, Line('w')}, {204, Line('t')}, {205, Line('q')},
    {206, Line('n')}, {207, Line('v')}, {208, Line('v')}, {209, Line('w')}, {210, Line('w')},
    {211, Line('m')}, {212, Line('m')}, {213, Line('l')}, {214, Line('l')}, {215, Line('n')},
    {216, Line('n')}, {217, Line('j')}, {218, Line('l')}, {219, kSolid},    {220, Line('a')},
    {221, Line('a')}, {222, Line('a')}, {223, Line('a')}, {241, Line('g')}, {242, Line('z')},
    {243, Line('y')}, {248, Line('f')}, {249, Line('~')}, {4, Line('`')},   {7, Line('~')},
    {227, Line('{')},
};

// Reset strings a crashed program writes: mouse off, attributes off, cursor on, main screen.
std::string CapabilityText(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  // tigetstr returns null for a capability the terminal lacks and -1 for a name that is not a
  // string capability; both become an empty string. It reads the current terminal, so set_term has
  // to come first.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  std::string text;
  // Drop padding ("$<5>"): the emergency path writes the bytes as they are.
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        // p moves to the '>' and the loop's step passes it: "\x1b[m$<2>" gives "\x1b[m". A "$<"
        // without a closing '>' is copied as it stands.
        p = end;
        continue;
      }
    }
    text += *p;
  }
  return text;
}

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int ClampTimeout(std::int64_t ms) {
  // A deadline already past gives a negative number, which poll would take as waiting without
  // limit. The upper bound also keeps the value within an int.
  return static_cast<int>(std::clamp<std::int64_t>(ms, 0, 60'000));
}

}  // namespace

int CursesColour(int pc_colour) {
  return kPcToCurses[pc_colour & 7];
}

ColourPlan::ColourPlan(int colours, int pairs) {
  // Pair 0 is reserved, so 128 pairs leave 127 for the 16 x 8 combinations, and 64 leave 63 for 8
  // x 8. Those exact sizes are the tight case that PairNumber works around.
  if (colours >= 16 && pairs >= 16 * 8) {
    foregrounds_ = 16;
  } else if (colours >= 8 && pairs >= 8 * 8) {
    foregrounds_ = 8;
  } else {
    // Too few colours or pairs: no pairs are made, and Look falls back on bold and reverse.
    foregrounds_ = 0;
    return;
  }
  tight_ = pairs == foregrounds_ * 8;
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < foregrounds_; ++foreground) {
      const int pair = PairNumber(foreground, background);
      if (pair == 0) continue;
      const int bright = foreground >= 8 ? 8 : 0;
      pairs_.push_back({pair, CursesColour(foreground) + bright, CursesColour(background)});
    }
  }
  // In a tight plan the last combination made carries a number from the middle, such as 46 with 8
  // foregrounds, so the list is not yet in pair order.
  std::sort(pairs_.begin(), pairs_.end(),
            [](const PairColours& a, const PairColours& b) { return a.pair < b.pair; });
}

int ColourPlan::PairNumber(int foreground, int background) const {
  if (tight_) {
    // All pairs but the fixed pair 0 are needed: magenta on magenta goes without one
    // (it shows as a blank), and the last combination takes its number.
    if (foreground == 5 && background == 5) return 0;
    // With 8 foregrounds, white on white would be 1 + 7 + 8 * 7 = 64, one past the last pair of
    // 64. It takes 1 + 5 + 8 * 5 = 46, the number magenta on magenta leaves free.
    if (foreground == foregrounds_ - 1 && background == 7) return 1 + 5 + foregrounds_ * 5;
  }
  return 1 + foreground + foregrounds_ * background;
}

CellLook ColourPlan::Look(std::uint8_t attribute) const {
  // The attribute holds the foreground in bits 0-3 and the background in bits 4-6; bit 7,
  // blinking, is ignored here. 0x1E is foreground 14 on background 1.
  const int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  CellLook look;
  if (foregrounds_ == 0) {
    // Without colours, any background but black turns into reverse video, and black on black
    // becomes a blank so that hidden text stays hidden.
    look.reverse = background != 0;
    look.bold = foreground >= 8;
    look.blank = foreground == 0 && background == 0;
    return look;
  }
  int shown = foreground;
  if (foregrounds_ == 8) {
    // With 8 foregrounds the bright half is shown as bold: 0x1E gives colour 6 in bold with pair 1
    // + 6 + 8 = 15.
    shown = foreground & 7;
    look.bold = foreground >= 8;
  }
  look.pair = PairNumber(shown, background);
  if (look.pair == 0) {
    // Only a combination of equal colours goes without a pair.
    look.blank = !look.bold;
    look.pair = PairNumber(7, background);
  }
  return look;
}

NarrowGlyph NarrowGlyphFor(std::uint8_t cp437) {
  for (const LineGlyph& entry : kLineGlyphs) {
    if (entry.code == cp437) return entry.glyph;
  }
  if (cp437 < 32) return Ascii(kLowAscii[cp437]);
  if (cp437 == 127) return Ascii('^');
  if (cp437 < 128) return Ascii(static_cast<char>(cp437));
  return Ascii(kHighAscii[cp437 - 128]);
}

std::string SizeNotice(int columns, int rows) {
  const std::string now = "(now " + std::to_string(columns) + "x" + std::to_string(rows) + ")";
  std::string text = "gmecm needs a terminal of at least 80x25 " + now;
  // On 40 columns the long text, 52 characters with "(now 40x20)", does not fit and the short one
  // of 23 does. A still narrower terminal gets the short one cut to its width.
  if (static_cast<int>(text.size()) > columns) text = "needs 80x25 " + now;
  if (static_cast<int>(text.size()) > columns) text.resize(static_cast<std::size_t>(columns));
  return text;
}

// ---------------------------------------------------------------------------------------

Terminal::Terminal(video::TextScreen& screen, const os::Clock& clock, TerminalOptions options)
    : Terminal(screen, clock, std::move(options), OpenFiles{}) {
  // The files are open and ncurses has its screen. This is the body of a delegating
  // constructor, so from here on a failure gives the terminal back through the destructor.
  open_ = true;
  // The order matters: TakeOver makes the colour plan and redirects ncurses before anything is
  // drawn, Resize sets the size and fits_ that Present relies on, and StartGraphics passes that
  // size on.
  TakeOver();
  Resize();
  EnterScreen();
  StartGraphics();
}

Terminal::Terminal(video::TextScreen& screen, const os::Clock& clock, TerminalOptions options,
                   OpenFiles)
    : screen_(screen),
      clock_(clock),
      options_(std::move(options)),
      shadow_(static_cast<std::size_t>(video::kRows * video::kColumns)) {
  // A throw in this constructor happens before open_ is set and does not run the destructor, so
  // the members clean up after themselves and the terminal modes must be put back here where
  // needed.
  os::InstallSignalHandlers();
  if (isatty(options_.input_fd) == 0 || isatty(options_.output_fd) == 0) {
    throw std::runtime_error("standard input and output must be a terminal");
  }
  // Read before newterm, which may change the modes: these are the settings LeaveScreen and the
  // emergency path return to.
  if (tcgetattr(options_.output_fd, &original_) != 0) {
    throw std::runtime_error(std::string("cannot read the terminal settings: ") +
                             std::strerror(errno));
  }
  if (options_.term.empty()) {
    const char* env = std::getenv("TERM");
    options_.term = env != nullptr ? env : "";
  }
  if (options_.term.empty()) throw std::runtime_error("TERM is not set");
  const char* codeset = nl_langinfo(CODESET);
  // nl_langinfo reports the locale in force, so the program must have called setlocale before this
  // for UTF-8 output to be chosen.
  utf8_ = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  decoder_ =
      keys::KeyDecoder(options_.term.starts_with("linux") ? keys::KeyDecoder::Flavour::kLinuxConsole
                                                          : keys::KeyDecoder::Flavour::kXterm);

  // ncurses gets copies because TakeOver later puts a memory file in place of the output one,
  // while options_.output_fd must go on meaning the terminal.
  out_file_ = os::UniqueFile::OfCopy(options_.output_fd, "w");
  in_file_ = os::UniqueFile::OfCopy(options_.input_fd, "r");
  if (!out_file_.valid() || !in_file_.valid()) throw std::runtime_error("cannot open the terminal");
  out_fd_ = NonBlockingOutput(options_.output_fd);
  sink_.Use(out_fd_.get());
  curses_.reset(newterm(options_.term.c_str(), out_file_.get(), in_file_.get()));
  if (curses_ == nullptr) {
    // newterm may have touched the modes before it failed, and Close will not run for a terminal
    // that was not opened.
    tcsetattr(options_.output_fd, TCSADRAIN, &original_);
    throw std::runtime_error("unknown terminal type \"" + options_.term + "\"");
  }
}

void Terminal::DeleteScreen::operator()(::screen* curses) const {
  delscreen(curses);
}

void Terminal::TakeOver() {
  // The capability lookups and the mode calls below act on the current ncurses screen.
  set_term(curses_.get());

  // The reset bytes are put together now, because a crash handler cannot safely call into
  // terminfo. Where there is no alternate screen to leave, a new line moves the shell's prompt off
  // the last row.
  std::string reset(kMouseOff);
  reset += CapabilityText("sgr0");
  reset += CapabilityText("cnorm");
  const std::string rmcup = CapabilityText("rmcup");
  reset += rmcup.empty() ? std::string("\r\n") : rmcup;
  // The descriptor that never blocks: a crash while the terminal does not read still ends.
  os::ArmEmergencyRestore(options_.output_fd, original_,
                          out_fd_.valid() ? out_fd_.get() : options_.output_fd, reset);

  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    // Pair 0 then stands for the terminal's own colours: resetting to it after each
    // update costs one short sequence instead of two.
    use_default_colors();
    // COLORS and COLOR_PAIRS hold their values after start_color, so the plan cannot be made
    // earlier.
    plan_ = ColourPlan(COLORS, COLOR_PAIRS);
    for (const PairColours& p : plan_.Pairs()) {
      init_pair(static_cast<short>(p.pair), static_cast<short>(p.foreground),
                static_cast<short>(p.background));
    }
  }
  // ncurses has set up the terminal's modes through its descriptor; from here on that
  // descriptor is an in-memory file (nothing has been written yet), and the modes are
  // set here (SetMode).
  tcgetattr(options_.output_fd, &program_mode_);
  // The switch comes after the modes were set and read back, as those calls need a real terminal
  // under the descriptor. With no valid out_fd_, ncurses goes on writing to the terminal directly.
  if (out_fd_.valid()) capture_ = os::MemoryFile::InPlaceOf(fileno(out_file_.get()));
}

void Terminal::StartGraphics() {
  pictures::GraphicsChoice choice = pictures::ChooseGraphicsAtStart(
      options_.graphics, options_.input_fd, options_.output_fd, options_.term);
  // Bytes read along with the terminal's answers but not part of them go to the decoder, so keys
  // typed during start-up are kept. This must happen before choice is moved from.
  for (const char byte : choice.other) decoder_.Feed(static_cast<std::uint8_t>(byte), NowMs());
  pictures_.Start(std::move(choice), {lines_, columns_},
                  options_.graphics != pictures::GraphicsMode::kAuto);
  if (pictures_.Choice().asked) Redraw();  // in case the terminal printed a question it ignored
}

Terminal::~Terminal() {
  Close();
}

void Terminal::Close() {
  if (!open_) return;
  // Cleared first, so a second Close, such as the destructor's after an explicit one, does
  // nothing.
  open_ = false;
  LeaveScreen();
  // The ncurses screen goes before the files it was given, and the emergency restore is disarmed
  // last so that it covers the steps before it.
  curses_.reset();
  out_file_.Close();
  in_file_.Close();
  os::DisarmEmergencyRestore();
}

void Terminal::TakeCursesOutput() {
  output_.Append(capture_.Take());
}

void Terminal::Send() {
  // Here each wrefresh is followed by Send, so no ncurses bytes are left behind when WriteOut
  // appends its own, and the two stay in order.
  TakeCursesOutput();
  output_.Flush();
}

void Terminal::WriteOut(std::string_view bytes) {
  if (!out_fd_.valid()) return;
  output_.Append(bytes);
  output_.Flush();
}

void Terminal::SetMode(const termios& mode) {
  // Waiting for the output to drain would wait for a terminal that does not read.
  tcsetattr(options_.output_fd, output_.Pending() ? TCSANOW : TCSADRAIN, &mode);
}

void Terminal::EnterScreen() {
  shadow_valid_ = false;
  pictures_.Forget();
  // -1 matches neither shown nor hidden, so the next Present sets the cursor's visibility whatever
  // it was.
  cursor_shown_ = -1;
  notice_shown_ = false;
  clearok(curscr, TRUE);
  Present();  // the first refresh after endwin() puts ncurses back in program mode
  if (options_.mouse) WriteOut(kMouseOn);
}

void Terminal::LeaveScreen() {
  // The screen goes away: what the terminal has not started of the last frame no longer
  // matters (the sequence it is in the middle of is finished).
  if (!output_.Flush() || output_.Pending()) output_.DropUnstarted();
  // The picture and the mouse reports are turned off before endwin, whose bytes leave the
  // alternate screen. The captured bytes are then queued behind them, and the wait for a slow
  // terminal is limited.
  if (pictures_.PictureShown()) output_.Append(pictures_.Hide());
  if (options_.mouse) output_.Append(kMouseOff);
  endwin();
  TakeCursesOutput();
  output_.FlushWithin(kLeaveWaitMs);
  SetMode(original_);
}

void Terminal::Suspend() {
  if (!open_) return;
  LeaveScreen();
  os::StopProcess();
  // The continue that ended this stop is used up here; otherwise Service would set the screen up a
  // second time.
  os::TakeContinued();
  SetMode(program_mode_);
  Resize();
  EnterScreen();
}

void Terminal::Bell() {
  // If the last bell ended at 501 appended bytes and 480 have passed, it is still waiting and a
  // further one is dropped.
  if (open_) {
    // Bells that wait for a terminal that does not read ring once when it reads again.
    if (output_.Pending() && bell_until_ > output_.PassedTotal()) return;
    beep();
    Send();
    bell_until_ = output_.AppendedTotal();
  } else if (out_fd_.valid()) {
    // With the screen closed the byte goes straight to the sink, and is lost if the terminal
    // cannot take it now.
    sink_.Take("\a");
  }
}

void Terminal::RingBell(void* terminal) {
  // The static form fits a plain callback with a context pointer, which must point to a live
  // Terminal.
  static_cast<Terminal*>(terminal)->Bell();
}

void Terminal::Resize() {
  winsize size{};
  // ncurses' own idea of the size is used when the ioctl fails or reports zero, as some serial
  // lines do.
  int lines = LINES;
  int columns = COLS;
  if (ioctl(options_.output_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    lines = size.ws_row;
    columns = size.ws_col;
  }
  if (lines != LINES || columns != COLS) resize_term(lines, columns);
  lines_ = lines;
  columns_ = columns;
  fits_ = lines >= video::kRows && columns >= video::kColumns;
  werase(stdscr);
  // A resize leaves the terminal's contents unknown, so the next refresh repaints from nothing and
  // the records of what was shown are dropped.
  clearok(curscr, TRUE);
  shadow_valid_ = false;
  pictures_.Forget();
  notice_shown_ = false;
}

void Terminal::Service() {
  if (!open_) return;
  // Suspend uses up its own continue, so the branch below is for stops made elsewhere. A resize
  // comes before presenting, so the frame is drawn for the new size.
  if (os::TakeSuspendRequest()) Suspend();
  if (os::TakeContinued()) {
    // Stopped from outside (SIGSTOP): whoever had the terminal may have changed it.
    SetMode(program_mode_);
    Resize();
    EnterScreen();
  }
  if (os::TakeResizeRequest()) Resize();
  PresentIfNeeded();
}

bool Terminal::BlinkOn() const {
  // On in even periods and off in odd ones, counted from the clock's zero; WaitForInput works out
  // the next change from the same periods.
  return (clock_.MonotonicMicros() / kBlinkMicros) % 2 == 0;
}

bool Terminal::NeedsPresent() const {
  // A terminal that is too small needs the notice once; after that nothing is drawn until a resize
  // or redraw clears notice_shown_.
  if (!fits_) return !notice_shown_;
  if (pictures_.Up() != pictures_.Showing()) return true;
  if (pictures_.Showing()) return pictures_.Changed();
  return !shadow_valid_ || screen_.Generation() != presented_generation_ ||
         (has_blink_ && BlinkOn() != presented_blink_on_);
}

void Terminal::PresentIfNeeded() {
  // Waiting bytes are sent even when the screen has not changed. Waiting does not count an offered
  // picture, so a newer picture can still replace it.
  if (output_.Waiting() && (!output_.Flush() || output_.Waiting())) return;
  if (NeedsPresent()) Present();
}

void Terminal::DrawNotice() {
  werase(stdscr);
  const std::string text = SizeNotice(columns_, lines_);
  // Only the size notice is drawn here, so the cursor is hidden and recorded as such for the next
  // Present.
  mvwaddnstr(stdscr, 0, 0, text.c_str(), static_cast<int>(text.size()));
  curs_set(0);
  cursor_shown_ = 0;
  wrefresh(stdscr);
  Send();
  notice_shown_ = true;
}

void Terminal::DrawWide(int row, int column, char32_t ch, const CellLook& look) {
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.reverse) attrs |= A_REVERSE;
  // A blanked cell is drawn as a space and not skipped, so its background colour still shows. Rows
  // and columns count from 1 here and from 0 in curses.
  const wchar_t text[2] = {static_cast<wchar_t>(look.blank ? U' ' : ch), L'\0'};
  cchar_t wide{};
  setcchar(&wide, text, attrs, static_cast<short>(look.pair), nullptr);
  mvwadd_wch(stdscr, row - 1, column - 1, &wide);
}

void Terminal::DrawCell(int row, int column, video::Cell shown) {
  const CellLook look = plan_.Look(shown.attr);
  if (utf8_) {
    DrawWide(row, column, video::Cp437ToUnicode(shown.ch), look);
    return;
  }
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.reverse) attrs |= A_REVERSE;
  const std::uint8_t code = look.blank ? std::uint8_t{' '} : shown.ch;
  const NarrowGlyph glyph = NarrowGlyphFor(code);
  chtype ch = static_cast<unsigned char>(glyph.ch);
  if (glyph.kind == NarrowGlyph::Kind::kLineDrawing) ch = NCURSES_ACS(glyph.ch);
  // Toggled, not set: if the look is already reversed, as on a terminal without colours, the two
  // cancel and the block still shows the cell's foreground.
  if (glyph.kind == NarrowGlyph::Kind::kSolid) attrs ^= A_REVERSE;
  mvwaddch(stdscr, row - 1, column - 1, ch | attrs | static_cast<chtype>(COLOR_PAIR(look.pair)));
}

void Terminal::Present() {
  if (!open_) return;
  // The terminal has not taken the last frame yet: the next one waits until it has, and
  // then goes against what it has then. (A picture offered whole may be replaced while it
  // waits.)
  if (!output_.Flush() || output_.Waiting()) return;
  if (!fits_) {
    if (!notice_shown_) DrawNotice();
    return;
  }
  if (pictures_.Up() != pictures_.Showing()) {
    // From text to graphics or back: rows the other one used may be left over.
    if (pictures_.PictureShown()) {
      WriteOut(pictures_.Hide());
      clearok(curscr, TRUE);  // ncurses does not know of a picture in the terminal
    }
    // FollowUp brings Showing in line with Up. An offered picture that has not started is then
    // withdrawn, or it would go out later over the text.
    pictures_.FollowUp();
    output_.Withdraw();
    werase(stdscr);
    shadow_valid_ = false;
  }
  if (pictures_.Showing()) {
    if (pictures_.Presenter() != nullptr)
      PresentImage();
    else
      PresentPicture();
    return;
  }
  const bool blink_on = BlinkOn();
  bool changed = false;
  bool any_blink = false;
  for (int row = 1; row <= video::kRows; ++row) {
    for (int column = 1; column <= video::kColumns; ++column) {
      video::Cell shown = screen_.At(row, column);
      if ((shown.attr & 0x80) != 0) {
        any_blink = true;
        // The blink bit is resolved before the comparison, so the shadow holds what is visible: a
        // blinking cell differs from it when the phase changes, a steady one does not.
        shown.attr &= 0x7F;
        if (!blink_on) shown.ch = ' ';
      }
      video::Cell& sent =
          shadow_[static_cast<std::size_t>((row - 1) * video::kColumns + column - 1)];
      // An unchanged cell costs one comparison. With the shadow invalid, each cell is drawn again
      // whatever it held.
      if (shadow_valid_ && sent == shown) continue;
      DrawCell(row, column, shown);
      sent = shown;
      changed = true;
    }
  }
  shadow_valid_ = true;
  has_blink_ = any_blink;
  presented_blink_on_ = blink_on;
  // Noted even when no cell differs, so NeedsPresent does not keep asking about a change that left
  // the visible cells the same.
  presented_generation_ = screen_.Generation();

  const int visible = screen_.CursorVisible() ? 1 : 0;
  if (visible != cursor_shown_) {
    curs_set(visible);
    leaveok(stdscr, visible != 0 ? FALSE : TRUE);  // a hidden cursor need not be moved
    cursor_shown_ = visible;
    changed = true;
  }
  if (visible != 0 &&
      (screen_.CurrentRow() != cursor_row_ || screen_.CurrentColumn() != cursor_column_)) {
    changed = true;
  }
  if (!changed) return;
  if (visible != 0) {
    cursor_row_ = screen_.CurrentRow();
    cursor_column_ = screen_.CurrentColumn();
    // The cursor is placed after the cells, since drawing them moves curses' own position.
    wmove(stdscr, cursor_row_ - 1, cursor_column_ - 1);
  }
  wrefresh(stdscr);
  Send();
}

void Terminal::PresentPicture() {
  bool changed = pictures_.DrawText(lines_, [&](int row, int column, pictures::TextCell shown) {
    if (utf8_) {
      DrawWide(row, column, shown.ch, plan_.Look(shown.attr));
    } else {
      // Without UTF-8 there are no braille characters: a cell with dots shows a '*'.
      DrawCell(
          row, column,
          video::Cell{video::UnicodeToCp437(shown.ch).value_or(std::uint8_t{'*'}), shown.attr});
    }
  });
  // Pictures have no cursor, and -1 from EnterScreen also counts as not yet hidden.
  if (cursor_shown_ != 0) {
    curs_set(0);
    leaveok(stdscr, TRUE);
    cursor_shown_ = 0;
    changed = true;
  }
  if (changed) {
    wrefresh(stdscr);
    Send();
  }
}

void Terminal::PresentImage() {
  // Read before the calls below, because Remember changes the answer while Picture still needs to
  // know that the screen was cleared.
  const bool again = !pictures_.Remembered();
  if (!pictures_.Presenter()->InTerminal()) {
    PresentPicture();  // the terminal shows the text beside the window
  } else if (again) {
    werase(stdscr);
    curs_set(0);
    leaveok(stdscr, TRUE);
    cursor_shown_ = 0;
    wrefresh(stdscr);
    // The cleared screen is appended and the picture merely offered, so the clearing goes out
    // first and does not wipe the picture.
    Send();
    pictures_.Remember();
  }
  // A picture stands alone: a newer one replaces it until it starts going out.
  std::string picture = pictures_.Picture({lines_, columns_}, again);
  if (!picture.empty() && out_fd_.valid()) {
    output_.Offer(std::move(picture));
    output_.Flush();
  }
}

void Terminal::Redraw() {
  if (!open_) return;
  clearok(curscr, TRUE);
  shadow_valid_ = false;
  pictures_.Forget();
  notice_shown_ = false;
  Present();
}

void Terminal::ReadInput() {
  if (input_gone_) return;
  std::uint8_t buffer[256];
  // At most 64 reads of 256 bytes, 16 KiB a call, so a flood of input cannot keep the caller from
  // its other work.
  for (int round = 0; round < 64; ++round) {
    pollfd fd{options_.input_fd, POLLIN, 0};
    // poll with no wait comes first because the input descriptor may block, and read would then
    // stop the program.
    if (poll(&fd, 1, 0) <= 0) return;
    if ((fd.revents & POLLIN) == 0) {
      input_gone_ = true;  // hung up
      os::RequestQuit();
      return;
    }
    const ssize_t n = ::read(options_.input_fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // End of file or a lasting error: no more input can come, so the program is asked to quit and
    // later calls return at once.
    if (n <= 0) {
      input_gone_ = true;
      os::RequestQuit();
      return;
    }
    const std::int64_t now = NowMs();
    // While answers to the start-up questions may still arrive, the bytes are split: answers go to
    // pictures_, and what is left over as keys goes to the decoder.
    if (pictures_.LateAnswers().Waiting()) {
      std::string keys;
      pictures_.LateAnswers().Feed(
          {reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n)}, keys);
      pictures_.TakeLateAnswers({lines_, columns_});
      for (const char byte : keys) decoder_.Feed(static_cast<std::uint8_t>(byte), now);
    } else {
      for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buffer[i], now);
    }
    // A short read means the input was emptied, which saves a further poll.
    if (n < static_cast<ssize_t>(sizeof buffer)) return;
  }
}

void Terminal::TakeDecoded() {
  decoder_.Timeout(NowMs());
  while (std::optional<keys::InputEvent> event = decoder_.Next()) {
    if (const auto* key = std::get_if<std::string>(&*event)) {
      if (*key == "\x03" || *key == "\x1c") {
        os::RequestQuit();
        continue;
      }
      if (*key == "\x1a") {
        Suspend();
        continue;
      }
    } else {
      const auto& mouse = std::get<keys::MouseEvent>(*event);
      // Clicks outside the text screen are dropped, so a caller can use row and column as screen
      // positions.
      if (!fits_ || mouse.row < 1 || mouse.row > video::kRows || mouse.column < 1 ||
          mouse.column > video::kColumns) {
        continue;
      }
    }
    pending_.push_back(std::move(*event));
  }
  // The presenter gets the queue itself and works on it before the caller sees the events.
  if (pictures::PicturePresenter* presenter = pictures_.Presenter()) presenter->TakeInput(pending_);
}

std::optional<keys::InputEvent> Terminal::Poll() {
  if (open_) {
    Service();
    ReadInput();
    TakeDecoded();
  }
  // Events decoded before the terminal was closed can still be fetched after it.
  if (pending_.empty()) return std::nullopt;
  keys::InputEvent event = std::move(pending_.front());
  pending_.pop_front();
  return event;
}

void Terminal::WaitForInput(int max_ms, std::span<const int> wake_fds) {
  if (!open_) return;
  // A negative max_ms means no limit and is kept as -1; the loop then waits in stretches of up to
  // 60 seconds. With 0, requests and decoded input are handled once and the call returns without
  // reading.
  const std::int64_t end = max_ms < 0 ? -1 : SteadyMs() + max_ms;
  std::vector<pollfd> fds;
  for (;;) {
    Service();
    TakeDecoded();
    if (!pending_.empty() || os::QuitRequested()) return;

    std::int64_t timeout = end < 0 ? 60'000 : end - SteadyMs();
    if (timeout <= 0) return;
    const std::int64_t now = NowMs();
    if (decoder_.Deadline() >= 0) timeout = std::min(timeout, decoder_.Deadline() - now);
    if (has_blink_ && fits_) {
      const std::int64_t micros = clock_.MonotonicMicros();
      const std::int64_t next = (micros / kBlinkMicros + 1) * kBlinkMicros;
      // Rounded up: 1500 microseconds left give 2 ms. Rounding down would wake the loop before the
      // phase changes and make it spin through the rest with a timeout of 0.
      timeout = std::min(timeout, (next - micros + 999) / 1000);
    }

    pictures::PicturePresenter* presenter = pictures_.Presenter();
    if (presenter != nullptr && presenter->MaxSleepMs() >= 0)
      timeout = std::min<std::int64_t>(timeout, presenter->MaxSleepMs());

    fds.resize(0);
    // poll ignores an entry whose descriptor is negative. Unused entries stay in the list that
    // way, so the first four keep their places and the caller's descriptors start at index 4.
    fds.push_back({input_gone_ ? -1 : options_.input_fd, POLLIN, 0});
    fds.push_back({os::SignalWakeFd(), POLLIN, 0});
    // While output waits, the terminal's becoming writable wakes the wait to send it.
    fds.push_back({output_.Pending() ? out_fd_.get() : -1, POLLOUT, 0});
    fds.push_back({presenter != nullptr ? presenter->WakeFd() : -1, POLLIN, 0});
    for (int fd : wake_fds) fds.push_back({fd, POLLIN, 0});
    const int ready = poll(fds.data(), fds.size(), ClampTimeout(timeout));
    if (ready < 0 && errno != EINTR) return;
    // A timeout or a signal goes round again: the top of the loop handles requests, blinking and
    // decoder deadlines and checks whether the time is up.
    if (ready <= 0) continue;
    // Emptied here because poll would otherwise report it ready on each turn; the requests
    // themselves are taken by Service.
    if (fds[1].revents != 0) os::DrainSignalWake();
    if (fds[0].revents != 0) ReadInput();
    if (fds[2].revents != 0) output_.Flush();
    for (std::size_t i = 4; i < fds.size(); ++i) {
      // The caller's descriptor is not read here; returning lets the caller do it. The presenter's
      // entry, index 3, just wakes the loop, and Service and TakeDecoded follow on the next turn.
      if (fds[i].revents != 0) {
        Service();
        return;
      }
    }
  }
}

}  // namespace gmecm::terminal
