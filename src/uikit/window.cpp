/*
 * Keeps a stack of windows in kit.windows, where entry `count` is the top one, the one that
 * writing and locating act on. Opening saves the picture, cursor and colours of the window being
 * covered; closing repaints the saved pictures and puts that cursor and those colours back.
 * Records hold the cursor counted from 1 inside the text area. WindowWrite measures a text first,
 * then sends it whole or broken into lines, with CodeWriter handling the "|" codes.
 */
#include "uikit/window.hpp"

#include <string>

#include "uikit/console.hpp"
#include "uikit/frame.hpp"
#include "uikit/string.hpp"

namespace gmecm::uikit {
namespace {

WindowRecord& Top(Kit& kit) {
  EnsureWindowStack(kit);
  return kit.windows.entries[static_cast<std::size_t>(kit.windows.count)];
}

int Width(const WindowRecord& w) {
  return w.TextRight - w.TextLeft + 1;
}

void MoveToWindowCursor(Kit& kit, const WindowRecord& w) {
  kit.screen.MoveCursor(w.TextTop + w.CursorRow - 1, w.TextLeft + w.CursorColumn - 1);
}

// The screen cursor, taken as the window's cursor relative to its text area.
void RecordCursor(Kit& kit, WindowRecord& w) {
  w.CursorRow = kit.screen.CurrentRow() - w.TextTop + 1;
  w.CursorColumn = kit.screen.CurrentColumn() - w.TextLeft + 1;
}

// Colours while a text with colour codes is written: the codes change them, the text's
// end (or "|R") brings back the ones it started with.
class CodeWriter {
 public:
  explicit CodeWriter(Kit& kit)
      : kit_(kit),
        start_fg_(kit.foreground),
        start_bg_(kit.background),
        fg_(start_fg_),
        bg_(start_bg_) {}
  // Runs even under ColourLock, so a write ends by setting the colours it began with.
  ~CodeWriter() { SetColour(kit_, start_fg_, start_bg_); }
  CodeWriter(const CodeWriter&) = delete;
  CodeWriter& operator=(const CodeWriter&) = delete;

  // Applies the code that starts at text[at] (a "|") and returns how many characters it
  // took. A bar before an unknown character takes only itself; "||" prints one bar.
  std::size_t ApplyCode(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size()) return 1;
    switch (text[at + 1]) {
      case 'V':
        fg_ |= 8;
        break;
      case 'v':
        fg_ &= ~8;
        break;
      case 'K':
        fg_ |= 16;
        break;
      case 'k':
        fg_ &= ~16;
        break;
      case 'D':
      case 'd':
        Swap();
        break;
      case 'R':
        fg_ = start_fg_;
        bg_ = start_bg_;
        break;
      case '|':
        kit_.screen.PutText("|", false);
        return 2;
      case '$':
        return ApplyBaseColour(text, at);
      default:
        return 1;
    }
    Apply();
    return 2;
  }

 private:
  void Swap() {
    // The bright bit moves into bg_ and blink is dropped: 30 on 1 becomes 1 on 14, and a second
    // swap gives 14 on 1.
    const int old_fg = fg_;
    fg_ = bg_;
    bg_ = old_fg & 15;
  }

  // "|$V" or "|$A" and a digit: a new base colour, the bright and blink bits kept.
  std::size_t ApplyBaseColour(std::string_view text, std::size_t at) {
    // An incomplete code takes just the part recognised, and the rest prints as text: "|$Vx" shows
    // "x". The count returned stays within the text, which the callers' substr needs.
    if (at + 2 >= text.size()) return 2;
    const char which = text[at + 2];
    if (which != 'V' && which != 'A') return 2;
    if (at + 3 >= text.size()) return 3;
    const char digit = text[at + 3];
    if (digit < '0' || digit > '9') return 3;
    const int n = (digit - '0') & 7;
    int& target = which == 'V' ? fg_ : bg_;
    // 24 is bright (8) plus blink (16): foreground 30 with "|$V2" becomes 24 | 2 = 26. Digits 8
    // and 9 have wrapped to 0 and 1.
    target = (target & 24) | n;
    Apply();
    return 4;
  }

  void Apply() {
    // Under the lock, codes are still read and tracked in fg_ and bg_ but don't reach the kit.
    if (!kit_.windows.ColourLock) SetColour(kit_, fg_, bg_);
  }

  Kit& kit_;
  // Must stay declared before fg_ and bg_: members are initialised in declaration order, and those
  // two copy these.
  int start_fg_, start_bg_;
  int fg_, bg_;
};

void WriteWithCodes(Kit& kit, std::string_view text) {
  CodeWriter writer(kit);
  std::size_t plain_from = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '|') {
      ++at;
      continue;
    }
    kit.screen.PutText(text.substr(plain_from, at - plain_from), false);
    at += writer.ApplyCode(text, at);
    plain_from = at;
  }
  kit.screen.PutText(text.substr(plain_from), false);
}

// A text too long for the rest of the line, cut by character position: `room` characters
// on this line, then `width` a line. Codes count as characters for the cut but are never
// split: a line break that falls inside a code comes before the next character shown.
void WriteBroken(Kit& kit, std::string_view text, std::size_t room, std::size_t width) {
  CodeWriter writer(kit);
  std::size_t next_break = room;
  std::size_t at = 0;
  while (at < text.size()) {
    // A loop, because a four-character code can step over several breaks in a very narrow window.
    // With room 5 and width 20 the breaks come before positions 5, 25 and 45.
    while (at >= next_break) {
      WindowNewLine(kit);
      next_break += width;
    }
    if (text[at] == '|') {
      at += writer.ApplyCode(text, at);
    } else {
      kit.screen.PutText(text.substr(at, 1), false);
      ++at;
    }
  }
}

}  // namespace

void EnsureWindowStack(Kit& kit) {
  WindowStack& s = kit.windows;
  if (s.Initialised) return;
  s.Initialised = true;
  s.count = 0;
  for (WindowRecord& e : s.entries) e = WindowRecord{};
  WindowRecord& whole = s.entries[0];
  whole.IsTop = -1;
  const int attr = kit.screen.ReadCell(1, 1, 1);
  whole.Foreground = attr % 16;
  whole.Background = attr / 16;
  s.ShadowBackground = whole.Background;
  s.ScrollEnabled = true;
  s.ColourLock = false;
}

int OpenWindow(Kit& kit, Rect frame, WindowStyle style, int& foreground, int& background) {
  EnsureWindowStack(kit);
  WindowStack& s = kit.windows;
  const int n = s.count;
  if (n >= 4) return 0;

  WindowRecord& below = s.entries[static_cast<std::size_t>(n)];
  if (below.Saved == 0) {
    // Buffer n holds window n's own rectangle, shadow margin included, as it looks just before it
    // is covered.
    s.buffers[static_cast<std::size_t>(n)] =
        kit.screen.SaveRect(below.SaveTop, below.SaveLeft, below.SaveBottom, below.SaveRight);
    below.Saved = -1;
  }
  RecordCursor(kit, below);
  below.Foreground = kit.foreground;
  below.Background = kit.background;
  below.IsTop = 0;

  if (foreground == background) {
    foreground = 7;
    background = 0;
  }
  WindowRecord& w = s.entries[static_cast<std::size_t>(n + 1)];
  w = WindowRecord{};
  w.IsTop = -1;
  w.SaveTop = frame.top;
  w.SaveLeft = frame.left;
  // One more row and column than the frame, for the shadow; SaveRect clamps them at the screen's
  // edge.
  w.SaveBottom = frame.bottom + 1;
  w.SaveRight = frame.right + 1;
  const int inset = style != WindowStyle::kNone ? 1 : 0;
  w.TextTop = frame.top + inset;
  w.TextLeft = frame.left + inset;
  w.TextBottom = frame.bottom - inset;
  w.TextRight = frame.right - inset;
  w.Foreground = foreground;
  w.Background = background;
  w.Saved = 0;
  // Has to come before WindowLocate, which works on whichever window is top.
  s.count = n + 1;

  SetColour(kit, foreground, background);
  DrawFrame(kit, frame, style, s.ShadowBackground);
  FillArea(kit, {w.TextTop, w.TextLeft, w.TextBottom, w.TextRight}, " ", foreground, background);
  WindowLocate(kit, 1, 1);
  return n + 1;
}

int CloseWindow(Kit& kit) {
  EnsureWindowStack(kit);
  WindowStack& s = kit.windows;
  const int n = s.count;
  if (n == 0) return 0;
  // Each buffer covers just its own window, and the closing one may reach beyond the window below
  // it, so all are repainted. Bottom first, so that upper windows land on lower ones.
  for (int k = 0; k < n; ++k) kit.screen.RestoreRect(s.buffers[static_cast<std::size_t>(k)]);
  s.entries[static_cast<std::size_t>(n)].IsTop = 0;
  s.count = n - 1;
  WindowRecord& w = s.entries[static_cast<std::size_t>(n - 1)];
  w.IsTop = -1;
  WindowLocate(kit, w.CursorRow, w.CursorColumn);
  SetColour(kit, w.Foreground, w.Background);
  // Makes the next OpenWindow take a fresh picture, as the window may be written to before then.
  w.Saved = 0;
  return -1;
}

int WindowCount(Kit& kit) {
  EnsureWindowStack(kit);
  return kit.windows.count;
}

void WindowLocate(Kit& kit, int row, int column) {
  WindowRecord& w = Top(kit);
  w.CursorRow = row;
  w.CursorColumn = column;
  MoveToWindowCursor(kit, w);
}

void WindowNewLine(Kit& kit) {
  WindowRecord& w = Top(kit);
  // On the last row with scrolling off, the cursor just returns to column 1 and later text
  // overwrites that row.
  if (w.CursorRow + w.TextTop - 1 < w.TextBottom) {
    ++w.CursorRow;
  } else if (kit.windows.ScrollEnabled) {
    kit.screen.ScrollRect(w.TextTop, w.TextLeft, w.TextBottom, w.TextRight, 1,
                          video::MakeAttribute(0, w.Background));
  }
  w.CursorColumn = 1;
  MoveToWindowCursor(kit, w);
}

void WindowWrite(Kit& kit, std::string_view text) {
  const int was_shown = CursorOff(kit);
  WindowRecord& w = Top(kit);
  SetColour(kit, w.Foreground, w.Background);
  const int width = Width(w);
  const int room = width - w.CursorColumn + 1;
  const int visible = VisibleLength(text);
  if (visible <= room) {
    MoveToWindowCursor(kit, w);
    WriteWithCodes(kit, text);
    // A text that fills the row exactly moves on at once: column 16 plus 5 visible characters is
    // 21, past width 20. On the last row this can scroll.
    if (w.CursorColumn + visible > width) {
      WindowNewLine(kit);
    } else {
      RecordCursor(kit, w);
    }
  } else {
    MoveToWindowCursor(kit, w);
    // A cursor placed past the right edge gives no room, so a break comes before the first
    // character. The least width of 1 keeps WriteBroken's inner loop finite.
    WriteBroken(kit, text, static_cast<std::size_t>(room > 0 ? room : 0),
                static_cast<std::size_t>(width > 0 ? width : 1));
    RecordCursor(kit, w);
    if (w.CursorColumn > width) w.CursorColumn = 1;
  }
  if (was_shown == 1) CursorOn(kit);
}

void GetWindowColours(Kit& kit, int& foreground, int& background) {
  const WindowRecord& w = Top(kit);
  foreground = w.Foreground;
  background = w.Background;
}

void SetWindowColours(Kit& kit, int foreground, int background) {
  WindowRecord& w = Top(kit);
  w.Foreground = foreground;
  w.Background = background;
}

namespace {
int SetFlag(Kit& kit, bool WindowStack::*flag, bool on) {
  // Must come first: a set-up after the flag was changed would overwrite it with the default.
  EnsureWindowStack(kit);
  const int before = kit.windows.*flag ? -1 : 0;
  kit.windows.*flag = on;
  return before;
}
}  // namespace

int ScrollOff(Kit& kit) {
  return SetFlag(kit, &WindowStack::ScrollEnabled, false);
}
int ScrollOn(Kit& kit) {
  return SetFlag(kit, &WindowStack::ScrollEnabled, true);
}
int ColourLockOn(Kit& kit) {
  return SetFlag(kit, &WindowStack::ColourLock, true);
}
int ColourLockOff(Kit& kit) {
  return SetFlag(kit, &WindowStack::ColourLock, false);
}

}  // namespace gmecm::uikit
