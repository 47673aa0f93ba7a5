/*
 * Plays scripted keys and mouse events against a manual clock, and reads text screens back for a
 * test's checks. Events queue up with the time they fall due; Poll hands out the front one once
 * the clock has reached it, and WaitForInput moves the clock, so no real time passes. The screen
 * functions work on rows of code page 437 bytes, turned into UTF-8 where a person or a test reads
 * them.
 */
#include "support/headless.hpp"

#include <algorithm>
#include <cstdio>

#include "video/cp437.hpp"

namespace gmecm::test {

std::int64_t ScriptedInput::NextTime(std::int64_t after_ms) const {
  // Delays count from the last queued event, or from now if that is later. With the last event due
  // at 2,000 ms and the clock at 500 ms, a delay of 250 ms gives 2,250 ms. With delays that are
  // not negative the queue thus stays in time order, which Poll relies on when it looks only at
  // the front.
  const std::int64_t base = events_.empty()
                                ? clock_.MonotonicMicros()
                                : std::max(events_.back().at_micros, clock_.MonotonicMicros());
  return base + after_ms * 1000;
}

void ScriptedInput::Key(std::string key, std::int64_t after_ms) {
  const std::int64_t at = NextTime(after_ms);
  events_.push_back({at, keys::InputEvent(std::move(key))});
}

void ScriptedInput::Text(const std::string& chars) {
  for (char c : chars) Key(std::string(1, c));
}

void ScriptedInput::Extended(int scan_code, std::int64_t after_ms) {
  Key(keys::ExtendedKey(scan_code), after_ms);
}

void ScriptedInput::Mouse(keys::MouseEvent event, std::int64_t after_ms) {
  const std::int64_t at = NextTime(after_ms);
  events_.push_back({at, keys::InputEvent(event)});
}

std::optional<keys::InputEvent> ScriptedInput::Poll() {
  if (events_.empty() || events_.front().at_micros > clock_.MonotonicMicros()) return std::nullopt;
  keys::InputEvent e = std::move(events_.front().event);
  events_.pop_front();
  return e;
}

void ScriptedInput::WaitForInput(int max_ms, std::span<const int>) {
  const std::int64_t now = clock_.MonotonicMicros();
  std::int64_t step = static_cast<std::int64_t>(max_ms) * 1000;
  // Stops at the next event if that comes before the limit: a wait of 100 ms with a key due in 30
  // ms moves the clock by 30 ms. An overdue event gives a step of 0, so the clock never runs
  // backwards for it. The wake descriptors are not used.
  if (!events_.empty())
    step = std::min(step, std::max<std::int64_t>(0, events_.front().at_micros - now));
  clock_.Advance(step);
  waited_ += step;
}

std::string RowUtf8(const video::TextScreen& screen, int row) {
  std::string out;
  const std::string bytes = screen.RowText(row);
  for (const char c : bytes)
    video::AppendUtf8(out, video::Cp437ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string ScreenDump(const video::TextScreen& screen) {
  std::string out;
  for (int r = 1; r <= video::kRows; ++r) {
    char num[8];
    std::snprintf(num, sizeof num, "%2d|", r);
    out += num;
    out += RowUtf8(screen, r);
    out += "|\n";
  }
  return out;
}

std::string TextAt(const video::TextScreen& screen, int row, int column, int length) {
  const std::string line = RowUtf8(screen, row);
  // RowUtf8 gives one code point per cell; cut by code points.
  std::string out;
  int cell = 0;
  for (std::size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    // The lead byte tells the length of the UTF-8 sequence: a box-drawing character starting with
    // 0xE2 takes 3 bytes. Cutting at byte offsets would split such characters.
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    ++cell;
    // Columns count from 1, and cells past the end of the row simply add nothing.
    if (cell >= column && cell < column + length) out += line.substr(i, n);
    i += n;
  }
  return out;
}

std::pair<int, int> Find(const video::TextScreen& screen, const std::string& text) {
  for (int r = 1; r <= video::kRows; ++r) {
    // Searches the raw row bytes, so characters beyond ASCII must be given in code page 437, not
    // UTF-8. Rows are searched one by one from the top, so text that runs over a row's end is not
    // found.
    const auto at = screen.RowText(r).find(text);
    if (at != std::string::npos) return {r, static_cast<int>(at) + 1};
  }
  // Rows and columns count from 1, which leaves 0 free to mean "not found"; Shows relies on that.
  return {0, 0};
}

bool Shows(const video::TextScreen& screen, const std::string& text) {
  return Find(screen, text).first != 0;
}

int FindOnRow(const video::TextScreen& screen, int row, const std::string& text) {
  const std::size_t at = screen.RowText(row).find(text);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

int FindRow(const video::TextScreen& screen, const std::string& text) {
  return Find(screen, text).first;
}

bool SameScreen(const video::TextScreen& a, const video::TextScreen& b) {
  // Compares whole cells as At returns them, not just the text of the rows.
  for (int r = 1; r <= video::kRows; ++r)
    for (int c = 1; c <= video::kColumns; ++c)
      if (!(a.At(r, c) == b.At(r, c))) return false;
  return true;
}

std::string TrimEnd(std::string text) {
  // For a text of blanks alone the search gives npos, and adding 1 wraps it to 0, so everything is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace gmecm::test
