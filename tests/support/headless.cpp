#include "support/headless.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/cp437.hpp"

namespace gmecm::test {

std::int64_t ScriptedInput::NextTime(std::int64_t after_ms) const {
  const std::int64_t base = events_.empty()
                                ? clock_.MonotonicMicros()
                                : std::max(events_.back().at_micros, clock_.MonotonicMicros());
  return base + after_ms * 1000;
}

void ScriptedInput::Key(std::string key, std::int64_t after_ms) {
  const std::int64_t at = NextTime(after_ms);
  events_.push_back({at, platform::InputEvent(std::move(key))});
}

void ScriptedInput::Text(const std::string& chars) {
  for (char c : chars) Key(std::string(1, c));
}

void ScriptedInput::Extended(int scan_code, std::int64_t after_ms) {
  Key(platform::ExtendedKey(scan_code), after_ms);
}

void ScriptedInput::Mouse(platform::MouseEvent event, std::int64_t after_ms) {
  const std::int64_t at = NextTime(after_ms);
  events_.push_back({at, platform::InputEvent(event)});
}

std::optional<platform::InputEvent> ScriptedInput::Poll() {
  if (events_.empty() || events_.front().at_micros > clock_.MonotonicMicros()) return std::nullopt;
  platform::InputEvent e = std::move(events_.front().event);
  events_.pop_front();
  return e;
}

void ScriptedInput::WaitForInput(int max_ms, std::span<const int>) {
  const std::int64_t now = clock_.MonotonicMicros();
  std::int64_t step = static_cast<std::int64_t>(max_ms) * 1000;
  if (!events_.empty())
    step = std::min(step, std::max<std::int64_t>(0, events_.front().at_micros - now));
  clock_.Advance(step);
  waited_ += step;
}

std::string RowUtf8(const platform::TextScreen& screen, int row) {
  std::string out;
  const std::string bytes = screen.RowText(row);
  for (unsigned char b : bytes) platform::AppendUtf8(out, platform::Cp437ToUnicode(b));
  return out;
}

std::string ScreenDump(const platform::TextScreen& screen) {
  std::string out;
  for (int r = 1; r <= platform::kRows; ++r) {
    char num[8];
    std::snprintf(num, sizeof num, "%2d|", r);
    out += num;
    out += RowUtf8(screen, r);
    out += "|\n";
  }
  return out;
}

}  // namespace gmecm::test
