// Feeds arbitrary bytes to the data log reader's line reader through a small buffer, a few
// bytes a read (the first byte says how many, the second how large the buffer is): the lines
// it hands out are those of a plain split of the whole text (CR LF, LF or a lone CR end one),
// up to a line too long for the buffer, which must be the only fault.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "logging/log_reader.hpp"

namespace {

class DripSource final : public gmecm::logging::ByteSource {
 public:
  DripSource(std::string_view text, std::size_t step) : text_(text), step_(step) {}
  gmecm::os::FileResult Read(std::span<char> into, std::size_t& got) override {
    got = std::min({into.size(), step_, text_.size() - at_});
    std::memcpy(into.data(), text_.data() + at_, got);
    at_ += got;
    return {};
  }
  gmecm::os::FileResult Rewind() override {
    at_ = 0;
    return {};
  }

 private:
  std::string_view text_;
  std::size_t step_;
  std::size_t at_ = 0;
};

struct Line {
  std::string text;
  bool ended;
  bool operator==(const Line&) const = default;
};

std::vector<Line> PlainSplit(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back({std::string(text.substr(start)), false});
      break;
    }
    lines.push_back({std::string(text.substr(start, end - start)), true});
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t step = 1 + data[0] % 16;
  const std::size_t buffer = 16 + data[1] % 48;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  DripSource source(text, step);
  gmecm::logging::LineReader reader(source, buffer);
  std::vector<Line> lines;
  gmecm::logging::LineReader::Line line;
  gmecm::logging::LineReader::Step got;
  while ((got = reader.Next(line)) == gmecm::logging::LineReader::Step::kLine)
    lines.push_back({std::string(line.text), line.ended});
  const std::vector<Line> expected = PlainSplit(text);
  if (lines.size() > expected.size()) std::abort();
  if (!std::equal(lines.begin(), lines.end(), expected.begin())) std::abort();
  if (got == gmecm::logging::LineReader::Step::kFault) {
    // Only a line that does not fit: the next one is at least the buffer long.
    if (reader.ReadFailed() || lines.size() == expected.size()) std::abort();
    if (expected[lines.size()].text.size() + 1 < buffer) std::abort();
  } else if (lines.size() != expected.size()) {
    std::abort();
  }
  return 0;
}
