/*
 * Finds out what pictures the terminal can show and picks a presenter from that.
 * ChooseGraphicsAtStart sends the question and gathers replies through QueryTerminalGraphics, then
 * hands the result to ChooseGraphics. ReadGraphicsAnswers is the one parser: the query loop runs
 * it over everything received so far, and LateAnswerFilter runs it over input that comes later.
 * Bytes that are no answer leave through `other`, so that typed keys survive.
 */
#include "pictures/graphics_query.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

namespace gmecm::pictures {
namespace {

constexpr char kEsc = '\x1b';

// The numbers of a parameter string "62;4;6" (empty fields are 0).
std::vector<int> Parameters(std::string_view text) {
  std::vector<int> numbers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(';', start);
    // With no semicolon left `end` is npos, and substr cuts the oversized count down to the rest
    // of the text.
    const std::string_view field = text.substr(start, end - start);
    int value = 0;
    // A field without digits leaves `value` at 0, which is how empty fields get their number.
    std::from_chars(field.data(), field.data() + field.size(), value);
    numbers.push_back(value);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return numbers;
}

// A steady clock, so that setting the system time cannot stretch or cut the wait.
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A write may take only part of the bytes, so the rest is sent in further turns. On false, some
// bytes may already be out.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string_view GraphicsModeName(GraphicsMode mode) {
  switch (mode) {
    case GraphicsMode::kAuto:
      return "auto";
    case GraphicsMode::kSixel:
      return "sixel";
    case GraphicsMode::kKitty:
      return "kitty";
    case GraphicsMode::kWindow:
      return "window";
    case GraphicsMode::kText:
      return "text";
  }
  return "text";
}

std::string_view GraphicsQuery() {
  // ReadGraphicsAnswers knows the kitty reply by the id 31 given here, so the two must change
  // together. The size requests 14 and 16 are answered by reports that begin with 4 and 6.
  return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
         "\x1b[14t"
         "\x1b[16t"
         "\x1b[c";
}

GraphicsAnswers ReadGraphicsAnswers(std::string_view bytes) {
  GraphicsAnswers answers;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != kEsc || i + 1 >= bytes.size()) {
      answers.other += bytes[i];  // a lone Esc at the end is the Esc key
      ++i;
      continue;
    }
    if (bytes[i + 1] == '_') {
      // An application program command: the kitty answer "ESC _ G i=31;OK ESC \".
      const std::size_t end = bytes.find("\x1b\\", i + 2);
      // Leaving `i` on the Esc makes `used` stop before the unfinished sequence, so a caller can
      // keep it and try again with more bytes.
      if (end == std::string_view::npos) break;
      const std::string_view body = bytes.substr(i + 2, end - i - 2);
      // Only the id is compared, not the text after the semicolon: a reply other than OK counts as
      // well.
      if (body.starts_with("G") && body.find("i=31") != std::string_view::npos)
        answers.graphics.kitty = true;
      i = end + 2;
      continue;
    }
    if (bytes[i + 1] == '[') {
      // Parameter and intermediate bytes lie in 0x20 to 0x3F; the first byte outside that range
      // ends the sequence and tells its kind.
      std::size_t end = i + 2;
      while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;
      if (end >= bytes.size()) break;  // cut off
      const char final_byte = bytes[end];
      const std::string_view params = bytes.substr(i + 2, end - i - 2);
      if (final_byte == 'c' && params.starts_with("?")) {
        answers.graphics.answered = true;
        const std::vector<int> attributes = Parameters(params.substr(1));
        // The first number is the terminal's class, not a feature, so the search starts at the
        // second: "?62;4;6" gives 62, 4, 6, and the 4 reports sixel.
        for (std::size_t a = 1; a < attributes.size(); ++a)
          if (attributes[a] == 4) answers.graphics.sixel = true;
      } else if (final_byte == 't' && !params.starts_with("?")) {
        const std::vector<int> numbers = Parameters(params);
        // Height comes before width: "4;480;640" is an area 640 wide and 480 high.
        if (numbers.size() == 3 && numbers[0] == 4) {
          answers.graphics.area_height = numbers[1];
          answers.graphics.area_width = numbers[2];
        } else if (numbers.size() == 3 && numbers[0] == 6) {
          answers.graphics.cell_height = numbers[1];
          answers.graphics.cell_width = numbers[2];
        } else {
          answers.other.append(bytes.substr(i, end + 1 - i));
        }
      } else {
        answers.other.append(bytes.substr(i, end + 1 - i));  // a key such as an arrow
      }
      i = end + 1;
      continue;
    }
    // After an Esc that starts neither kind of sequence only the Esc is taken; the next byte gets
    // its own turn and may itself be an Esc that opens an answer.
    answers.other += bytes[i];
    ++i;
  }
  answers.used = i;
  return answers;
}

void LateAnswerFilter::Feed(std::string_view bytes, std::string& keys) {
  if (!waiting_) {
    keys.append(bytes);
    return;
  }
  // Joining with the held bytes completes a split answer: "ESC [?62;" yields no keys and stays
  // held, then "4c" finishes it, sets sixel and ends the waiting.
  held_.append(bytes);
  GraphicsAnswers answers = ReadGraphicsAnswers(held_);
  keys += answers.other;
  held_.erase(0, answers.used);
  said_ = WithLaterAnswers(said_, answers.graphics);
  if (answers.graphics.answered) {
    waiting_ = false;  // the last answer is in: what follows is keys
    // A sequence cut off behind the last answer must go out now, since later calls no longer look
    // at `held_`.
    keys += held_;
    held_.clear();
  }
}

GraphicsAnswers QueryTerminalGraphics(int in_fd, int out_fd, int timeout_ms) {
  std::string received;
  if (!WriteAll(out_fd, GraphicsQuery())) return ReadGraphicsAnswers(received);
  // The deadline is fixed once, so interrupted calls and small reads do not lengthen the wait.
  const std::int64_t end = SteadyMs() + timeout_ms;
  for (;;) {
    const std::int64_t left = end - SteadyMs();
    if (left <= 0) break;
    pollfd fd{in_fd, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // Ends on the time-out, on a poll error and on a hang-up with nothing to read.
    if (ready <= 0 || (fd.revents & POLLIN) == 0) break;
    char buffer[512];
    const ssize_t n = ::read(in_fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
    // Parsing from the beginning each time finds an answer that was split between two reads.
    if (ReadGraphicsAnswers(received).graphics.answered) break;
  }
  return ReadGraphicsAnswers(received);
}

BuiltPresenters PresentersBuilt() {
  return {GMECM_HAS_SIXEL != 0, GMECM_HAS_WINDOW != 0};
}

// Flags are only ever gained, and a size is replaced only when both its sides are positive, so an
// empty `later` changes nothing.
TerminalGraphics WithLaterAnswers(TerminalGraphics said, const TerminalGraphics& later) {
  said.answered = said.answered || later.answered;
  said.sixel = said.sixel || later.sixel;
  said.kitty = said.kitty || later.kitty;
  if (later.area_width > 0 && later.area_height > 0) {
    said.area_width = later.area_width;
    said.area_height = later.area_height;
  }
  if (later.cell_width > 0 && later.cell_height > 0) {
    said.cell_width = later.cell_width;
    said.cell_height = later.cell_height;
  }
  return said;
}

GraphicsMode ChooseGraphics(GraphicsMode wanted, const TerminalGraphics& terminal, bool desktop,
                            BuiltPresenters built) {
  // An explicit wish is returned as it is, even when the terminal or the build does not support
  // it.
  if (wanted != GraphicsMode::kAuto) return wanted;
  // With both sixel and kitty reported, a build without sixel falls through to kitty.
  if (terminal.sixel && built.sixel) return GraphicsMode::kSixel;
  if (terminal.kitty) return GraphicsMode::kKitty;
  if (desktop && built.window) return GraphicsMode::kWindow;
  return GraphicsMode::kText;
}

GraphicsChoice ChooseGraphicsAtStart(GraphicsMode wanted, int in_fd, int out_fd,
                                     std::string_view term) {
  GraphicsChoice choice;
  const bool console = term.starts_with("linux");
  // The console is left out only under auto: an explicit sixel or kitty asks there too. Window and
  // text need no answers.
  const bool ask = wanted == GraphicsMode::kSixel || wanted == GraphicsMode::kKitty ||
                   (wanted == GraphicsMode::kAuto && !console);
  if (ask) {
    GraphicsAnswers answers = QueryTerminalGraphics(in_fd, out_fd, kGraphicsQueryTimeoutMs);
    choice.asked = true;
    choice.terminal = answers.graphics;
    choice.other = std::move(answers.other);
    // A terminal that keeps its sizes to itself (xterm without window operations) may
    // still give the text area's pixels with its size in cells.
    winsize size{};
    // The ioctl runs only when neither size was reported. It can succeed with pixel sizes of 0,
    // which must not pass for an answer.
    if (choice.terminal.cell_width == 0 && choice.terminal.area_width == 0 &&
        ::ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0) {
      choice.terminal.area_width = size.ws_xpixel;
      choice.terminal.area_height = size.ws_ypixel;
    }
  }
  choice.mode = ChooseGraphics(wanted, choice.terminal, DesktopThere(), PresentersBuilt());
  return choice;
}

bool DesktopThere() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set.
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace gmecm::pictures
