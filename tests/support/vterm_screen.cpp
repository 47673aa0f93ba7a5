/*
 * Turns a program's raw terminal output into a screen that tests can question. Output flows from
 * the process through Sync, which passes on only the new bytes, into libvterm; the reading methods
 * then ask libvterm for cells and build rows, text and PC colours from them. The wait functions
 * repeat this as output arrives until a condition holds. When a wait runs out, the raw bytes are
 * searched for broken UTF-8, so that damaged output can be told from a screen that merely lacks
 * the text.
 */
#include "support/vterm_screen.hpp"

#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace gmecm::test {
namespace {

// Terminal colours keep red in bit 0 and blue in bit 2, PC colours the other way round, so the
// table swaps the two bits: 3 (yellow, 011) becomes 6 (110), while 2 and 5 stay as they are.
constexpr int kCursesToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Each branch puts the top bits in the lead byte and six bits in each byte after it: U+2500 takes
// the third branch and gives e2 94 80.
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A direct RGB colour has no index and gives -1 too, so callers cannot tell it from the default
// colour.
int ColourIndex(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -1;
}

// Bright is added once, whether it comes from the index or from bold: index 1 with bold and index
// 9 both give 4 + 8 = 12.
int PcColour(int index, bool bold) {
  if (index < 0 || index > 15) return -1;
  return kCursesToPc[index & 7] + ((index >= 8 || bold) ? 8 : 0);
}

// How many bytes the UTF-8 sequence starting with `lead` has; 0 for a byte that starts
// none (a continuation byte, 0xC0, 0xC1, 0xF5 and above).
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The cast to unsigned char keeps bytes from 0x80 up at two digits; a negative char would be
// widened to ffffffxx.
std::string Hex(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    text += (text.empty() ? "" : " ") + std::string(hex);
  }
  return text;
}

// After a wait for the screen that did not hold (many waits are meant to run out: only
// broken output is told): says on stderr where the program's output is broken, and keeps
// it when GMECM_TEST_KEEP_OUTPUT names a folder.
void ReportOutput(const PtyProcess& process) {
  const std::string& output = process.Output();
  const std::string faults = Utf8Faults(output, process.ReadEnds());
  const char* folder = std::getenv("GMECM_TEST_KEEP_OUTPUT");
  // With a folder set, the output is kept and noted even when its UTF-8 is good.
  if (faults.empty() && folder == nullptr) return;
  std::string note = "terminal output of process " + std::to_string(process.Pid()) + ": " +
                     std::to_string(output.size()) + " bytes in " +
                     std::to_string(process.ReadEnds().size()) + " reads";
  note += faults.empty() ? ", all of it good UTF-8\n" : "\n" + faults;
  if (folder != nullptr) {
    const std::string base = std::string(folder) + "/gmecm-" + std::to_string(process.Pid());
    std::ofstream(base + ".out", std::ios::binary) << output;
    std::ofstream reads(base + ".reads");
    for (const std::size_t end : process.ReadEnds()) reads << end << "\n";
    note += "kept in " + base + ".out and .reads\n";
  }
  std::fputs(note.c_str(), stderr);
}

}  // namespace

std::string Utf8Faults(std::string_view output, const std::vector<std::size_t>& read_ends) {
  constexpr int kMostShown = 3;
  std::string text;
  int shown = 0;
  std::size_t i = 0;
  while (i < output.size() && shown < kMostShown) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(output[i]));
    // Counts the bytes that fit so far: the lead byte, then each continuation byte (10xxxxxx) up
    // to the length the lead promises. It stays 0 for a byte that cannot start a sequence.
    std::size_t good = length == 0 ? 0 : 1;
    while (good > 0 && good < length && i + good < output.size() &&
           (static_cast<unsigned char>(output[i + good]) & 0xC0) == 0x80) {
      ++good;
    }
    // A sequence still coming at the end of the output is not broken.
    if (length > 0 && (good == length || i + good == output.size())) {
      i += std::max<std::size_t>(good, 1);
      continue;
    }
    // Only the bytes that fitted are passed over, and at least one so that the loop moves on. In
    // e2 94 41 the fault is e2 94, and 41 is looked at afresh as a character of its own.
    const std::size_t end = i + std::max<std::size_t>(good, 1);
    // Read ends are offsets just past a read's last byte. For a fault at byte 10 with end 12,
    // reads ending at 11 or 12 count; one ending at 10 stopped before the sequence began.
    const bool split = std::any_of(read_ends.begin(), read_ends.end(),
                                   [&](std::size_t at) { return at > i && at <= end; });
    const std::size_t from = i >= 16 ? i - 16 : 0;
    text += "broken UTF-8 at byte " + std::to_string(i) + (split ? " (a read ended there)" : "") +
            ": " + Hex(output.substr(from, i - from)) + " [" + Hex(output.substr(i, end - i)) +
            "] " + Hex(output.substr(end, 16)) + "\n";
    ++shown;
    i = end;
  }
  return text;
}

// Under reverse video the text is drawn in the background colour, and bold does not brighten it,
// since bold belongs to the cell's own foreground.
int VtermCell::PcForeground() const {
  return reverse ? PcColour(background, false) : PcColour(foreground, bold);
}

// The mask drops the bright bit that a reversed foreground can bring: index 3 with bold is 14,
// which as a background becomes 6.
int VtermCell::PcBackground() const {
  const int colour = reverse ? PcColour(foreground, bold) : PcColour(background, false);
  return colour < 0 ? -1 : colour & 7;
}

// Foreground index 3 with bold on background index 4 gives 14 + 16 * 1 = 30; the same cell
// reversed gives 1 + 16 * 6 = 97.
int VtermCell::PcAttribute() const {
  const int fg = PcForeground();
  const int bg = PcBackground();
  return fg < 0 || bg < 0 ? -1 : fg + 16 * bg;
}

VtermScreen::VtermScreen(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointer to this table and does not copy it, so the table must outlive every
  // screen; being static, one serves them all. The lambda adapts libvterm's types to OnTermProp,
  // whose plain int and void* let the header do without vterm.h.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      return OnTermProp(prop, value, user);
    };
    return c;
  }();
  // The object's own address is handed over here, so it must not move while the emulator lives.
  // The reset comes last because it makes the screen ready for use and reports the first
  // properties through the callbacks.
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  vterm_free(vt_);
}

int VtermScreen::OnTermProp(int prop, void* value, void* user) {
  auto* self = static_cast<VtermScreen*>(user);
  const auto* v = static_cast<const VTermValue*>(value);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = v->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = v->boolean != 0;
  // A result of 1 tells libvterm that the property is accepted, also for those not tracked here.
  return 1;
}

void VtermScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
  // Answers to queries are not wanted.
  char discard[256];
  while (vterm_output_read(vt_, discard, sizeof discard) > 0) {
  }
}

// `output` must be the same text grown longer: after 100 bytes, a call with 130 feeds the last 30.
// A shorter one is taken as a new program's output and fed from its start, onto the screen as it
// stands.
void VtermScreen::Sync(const std::string& output) {
  if (output.size() < fed_) fed_ = 0;
  Feed(std::string_view(output).substr(fed_));
  fed_ = output.size();
}

// Changes the emulator only; the program's own terminal has to be resized separately.
void VtermScreen::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

VtermCell VtermScreen::Cell(int row, int column) const {
  VtermCell result;
  VTermScreenCell cell{};
  // libvterm counts from 0. A position off the screen is no error: it gives the default cell, a
  // blank in default colours.
  if (vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell) == 0) return result;
  if (cell.chars[0] != 0) {
    result.text.resize(0);
    // A cell can hold a base character and combining marks; all of them go into the one text,
    // ended by a zero or the array's size.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(result.text, cell.chars[i]);
    }
  }
  result.foreground = ColourIndex(cell.fg, true);
  result.background = ColourIndex(cell.bg, false);
  result.bold = cell.attrs.bold != 0;
  result.reverse = cell.attrs.reverse != 0;
  result.blink = cell.attrs.blink != 0;
  return result;
}

// Cells with non-ASCII text add several bytes each, so an offset into this string is not a column
// number.
std::string VtermScreen::Row(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) text += Cell(row, column).text;
  return text;
}

std::string VtermScreen::Text() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    std::string line = Row(row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

int VtermScreen::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int VtermScreen::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

bool WaitForScreen(PtyProcess& process, VtermScreen& screen,
                   const std::function<bool(const VtermScreen&)>& done, int timeout_ms) {
  // The callback gets the whole output each time; Sync brings the screen up to date before the
  // condition is asked.
  const bool held = process.WaitFor(
      [&](const std::string& output) {
        screen.Sync(output);
        return done(screen);
      },
      timeout_ms);
  if (!held) ReportOutput(process);
  return held;
}

bool WaitForRowText(PtyProcess& process, VtermScreen& screen, int row, std::string_view text,
                    int timeout_ms) {
  return WaitForScreen(
      process, screen,
      [&](const VtermScreen& s) { return s.Row(row).find(text) != std::string::npos; }, timeout_ms);
}

bool WaitForText(PtyProcess& process, VtermScreen& screen, std::string_view text, int timeout_ms) {
  return WaitForScreen(
      process, screen, [&](const VtermScreen& s) { return s.Shows(text); }, timeout_ms);
}

// Rows are searched one at a time, so text that wraps onto the next row is not found.
bool VtermScreen::Shows(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row)
    if (Row(row).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace gmecm::test
