/*
 * Runs a program's terminal output through libvterm and reads the resulting screen back. Sync
 * passes on only the new part of a growing output, with `fed_` marking how far it got, and the
 * wait helpers call it from the condition they give to PtyProcess::WaitFor. Row, Shows and Text
 * are built on Cell, while cursor visibility and the alternate screen arrive through a libvterm
 * callback. Positions count from 1 here and from 0 in libvterm, so they are shifted at each
 * crossing.
 */
#include "support/vterm_screen.hpp"

#include <vterm.h>

#include <chrono>

namespace gmecm::test {
namespace {

// Swaps bits 0 and 2: terminals number red 1 and blue 4, the PC the other way round. Index 3
// (binary 011) becomes 6 (110).
constexpr int kCursesToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The lead byte tells the length and holds the top bits, and each following byte holds six more:
// U+2592 becomes E2 96 92.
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

int ColourIndex(const VTermColor& colour, bool foreground) {
  // The default marks are flags beside the colour's kind, so they are tested before the index. A
  // direct RGB colour has no index and also gives -1.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -1;
}

int PcColour(int index, bool bold) {
  if (index < 0 || index > 15) return -1;
  // Index 1 gives 4, and 12 when bold; index 9 gives 12 either way, as brightness is not added
  // twice.
  return kCursesToPc[index & 7] + ((index >= 8 || bold) ? 8 : 0);
}

}  // namespace

int VtermCell::PcForeground() const {
  // Bold belongs to the foreground index, so in reverse video it goes with that colour to the
  // background.
  return reverse ? PcColour(background, false) : PcColour(foreground, bold);
}

int VtermCell::PcBackground() const {
  const int colour = reverse ? PcColour(foreground, bold) : PcColour(background, false);
  // Drops the brightness bit: bold index 1 in reverse is 12, which becomes background 4.
  return colour < 0 ? -1 : colour & 7;
}

int VtermCell::PcAttribute() const {
  const int fg = PcForeground();
  const int bg = PcBackground();
  // Bold index 3 on index 4 is 14 on 1, so 14 + 16 = 30.
  return fg < 0 || bg < 0 ? -1 : fg + 16 * bg;
}

VtermScreen::VtermScreen(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer to this table and does not copy it. The lambda
  // inside adapts the libvterm types to OnTermProp, whose plain types let the header do without
  // vterm.h.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      return OnTermProp(prop, value, user);
    };
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Without this libvterm keeps no second buffer to switch to.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  // The screen belongs to `vt_` and is freed with it.
  vterm_free(vt_);
}

int VtermScreen::OnTermProp(int prop, void* value, void* user) {
  auto* self = static_cast<VtermScreen*>(user);
  const auto* v = static_cast<const VTermValue*>(value);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = v->boolean != 0;
  if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = v->boolean != 0;
  return 1;
}

void VtermScreen::Feed(std::string_view bytes) {
  // The parser keeps its state between calls, so an escape sequence or a UTF-8 character may be
  // split over two feeds.
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
  // Answers to queries are not wanted.
  char discard[256];
  // Read until empty so that answers do not pile up from one feed to the next.
  while (vterm_output_read(vt_, discard, sizeof discard) > 0) {
  }
}

void VtermScreen::Sync(const std::string& output) {
  // An output shorter than what was fed is taken for a new one and read from its start; the screen
  // is not cleared.
  if (output.size() < fed_) fed_ = 0;
  Feed(std::string_view(output).substr(fed_));
  fed_ = output.size();
}

void VtermScreen::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

VtermCell VtermScreen::Cell(int row, int column) const {
  VtermCell result;
  VTermScreenCell cell{};
  // A position off the screen gives the default blank cell.
  if (vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell) == 0) return result;
  if (cell.chars[0] != 0) {
    result.text.resize(0);
    // A cell can hold a base character and the combining marks on it.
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

std::string VtermScreen::Row(int row) const {
  std::string text;
  // The text is UTF-8, so a byte offset in it equals a column only when the cells before it are
  // ASCII.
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
  return process.WaitFor(
      [&](const std::string& output) {
        // Brings the screen up to date before each test of the condition; a later wait with the
        // same screen goes on from there.
        screen.Sync(output);
        return done(screen);
      },
      timeout_ms);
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
