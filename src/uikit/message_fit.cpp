#include "uikit/message_fit.hpp"

#include <cstddef>
#include <vector>

#include "uikit/string.hpp"
#include "util/printable.hpp"

namespace gmecm::uikit {
namespace {

constexpr std::string_view kElision = "...";

// A word longer than a line keeps its beginning and its end, which name a path best.
std::string ShortenedInTheMiddle(std::string_view word, std::size_t width) {
  if (word.size() <= width) return std::string(word);
  // A word that gets here needs a width of at least 3, or this unsigned subtraction wraps. Width
  // 10 keeps 7 characters, 4 in front and 3 behind: "abcdefghijkl" becomes "abcd...jkl".
  const std::size_t keep = width - kElision.size();
  const std::size_t head = (keep + 1) / 2, tail = keep - head;
  return std::string(word.substr(0, head)) + std::string(kElision) +
         std::string(word.substr(word.size() - tail));
}

// One line as lines of at most `width` characters, broken at blanks.
void Wrap(std::string_view line, std::size_t width, std::vector<std::string>& out) {
  if (static_cast<std::size_t>(VisibleLength(line)) <= width ||
      line.find('|') != std::string_view::npos) {
    out.emplace_back(line);
    return;
  }
  std::string current;
  // Tells "no word yet" from an empty first word, so a line's leading blank survives the wrapping.
  bool started = false;
  for (;;) {
    const std::size_t blank = line.find(' ');
    const std::string word = ShortenedInTheMiddle(line.substr(0, blank), width);
    if (!started) {
      current = word;
      started = true;
    } else if (current.size() + 1 + word.size() <= width) {
      current += ' ';
      current += word;
    } else {
      out.push_back(current);
      current = word;
    }
    if (blank == std::string_view::npos) break;
    line.remove_prefix(blank + 1);
  }
  out.push_back(current);
}

}  // namespace

std::string FitToBox(std::string_view text, int max_lines, int width) {
  // Four is the least that leaves a character beside the "...".
  const std::size_t line_width = static_cast<std::size_t>(width < 4 ? 4 : width);
  // Split as the window splits: a carriage return at the very end starts no line.
  std::vector<std::string> lines;
  std::string_view rest = text;
  // Two carriage returns in a row give an empty line; an empty text gives no lines at all.
  while (!rest.empty()) {
    const std::size_t cr = rest.find('\r');
    Wrap(rest.substr(0, cr), line_width, lines);
    if (cr == std::string_view::npos) break;
    rest.remove_prefix(cr + 1);
  }
  const std::size_t limit = static_cast<std::size_t>(max_lines < 1 ? 1 : max_lines);
  if (lines.size() > limit) {
    lines.resize(limit);
    // The last kept line is replaced, so 25 lines under a limit of 20 show 19 and the "...".
    lines.back() = std::string(kElision);
  }
  std::string fitted;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) fitted += '\r';
    fitted += lines[i];
  }
  if (text.ends_with('\r')) fitted += '\r';
  return fitted;
}

// Blanks in a row count as empty words between them, so the spacing comes back unchanged.
std::string ShortenLongWords(std::string_view text, std::size_t width) {
  std::string out;
  for (;;) {
    const std::size_t blank = text.find(' ');
    out += ShortenedInTheMiddle(text.substr(0, blank), width);
    if (blank == std::string_view::npos) return out;
    out += ' ';
    text.remove_prefix(blank + 1);
  }
}

std::string PlainText(std::string_view text) {
  // Control characters are shown escaped; the box's own line ends stay.
  std::string plain = util::Printable(text, "\r", util::HighBytes::kAsTheyAre);
  for (char& c : plain)
    if (c == '|') c = '\xB3';
  return plain;
}

}  // namespace gmecm::uikit
