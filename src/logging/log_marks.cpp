/*
 * Writes marks to the text file beside a log and places them on the log's records when it is read
 * back. AppendMark reads the existing file first, to learn whose marks it holds and which number
 * comes next, and then appends a line or replaces the file whole. ReadMarks finds the file,
 * ParseMarks checks its heading and turns the rest into LogMark values, and a MarkPlacer hands
 * these out as the records go by. At() must be called once a record in the log's order and
 * Unplaced() after the last, since both rest on one position.
 */
#include "logging/log_marks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "logging/log_reader.hpp"
#include "os/file_kind.hpp"
#include "os/safe_file.hpp"
#include "os/text_log.hpp"
#include "uikit/picture.hpp"
#include "uikit/text.hpp"
#include "util/printable.hpp"

namespace gmecm::logging {
namespace {

// Half the last digit the log writes of Elapsed: two texts of one record are within it.
constexpr double kElapsedTolerance = 0.00005;

std::string FirstLineOf(std::string_view log_first_line) {
  return std::string(kMarksFirstWords) + std::string(log_first_line);
}

// The lines of a text, views into it; CR LF, LF and a lone CR each end one.
std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    // substr stops at the end of the text, so a CR as the very last byte is compared alone and
    // passed over by one. A text that ends in a line end leaves nothing over, and no empty line is
    // added for it.
    const std::size_t next = text.substr(end, 2) == "\r\n" ? end + 2 : end + 1;
    text.remove_prefix(next);
  }
  return lines;
}

// The mark lines of a marks file: those after its two heading lines.
int MarkLineCount(std::string_view text) {
  const std::vector<std::string_view> lines = LinesOf(text);
  int count = 0;
  // Blank lines do not count: two headings, three marks and an empty line give 3, which makes the
  // next mark number 4.
  for (std::size_t i = 2; i < lines.size(); ++i)
    if (!uikit::TrimView(lines[i], " \t").empty()) ++count;
  return count;
}

std::vector<std::string_view> SplitComma(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    // Without a comma left, npos - start reaches past the end and substr cuts it to the rest of
    // the line; an empty line thus gives one empty field.
    fields.push_back(uikit::TrimView(line.substr(start, comma - start), " \t"));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

}  // namespace

std::string ElapsedText(float elapsed) {
  const float values[] = {elapsed};
  // kElapsedTolerance is half of this picture's last decimal place, so the two change together.
  const uikit::PictureResult r = uikit::RenderPicture("######.####", values);
  return uikit::Trim(r.ok ? r.text : std::string("0"));
}

std::filesystem::path MarksPathOf(const std::filesystem::path& log_path) {
  std::filesystem::path path = log_path;
  path.replace_extension(".marks");
  return path;
}

MarkWritten AppendMark(const std::filesystem::path& log_path, std::string_view log_first_line,
                       float elapsed, std::string_view date, std::string_view time,
                       std::string_view from) {
  MarkWritten written;
  const std::filesystem::path path = MarksPathOf(log_path);
  const std::string first_line = FirstLineOf(log_first_line);
  const std::string header = first_line + "\r\n" + std::string(kMarksColumns) + "\r\n";
  bool replace = false;
  written.number = 1;
  // Without a file the number stays 1 and the mark goes straight to the append below, which is
  // handed the heading lines too.
  if (os::NameTaken(path)) {
    const os::FileBytes file = os::ReadFileBytes(path, kMaxMarksBytes);
    if (!file.result.ok) {
      written.result = file.result;
      return written;
    }
    const std::string_view text(reinterpret_cast<const char*>(file.bytes.data()),
                                file.bytes.size());
    const std::vector<std::string_view> lines = LinesOf(text);
    const os::FileKind kind =
        os::KindOfFile(path.filename().string(), text, static_cast<std::int64_t>(text.size()));
    // A file with text must open with this very log's heading. An empty one takes the other
    // branch, where no counted lines give number 1.
    if (!text.empty() && (lines.empty() || lines[0] != first_line)) {
      // Another log's marks (or something else altogether) under the name.
      if (kind != os::FileKind::kMarks) {
        written.result = os::Refusal(path, "it is " + std::string(os::KindText(kind)) +
                                               ", which is kept (no mark is put in it)");
        return written;
      }
      // The number stays 1, because the other log's marks go with their file.
      replace = true;
    } else {
      written.number = MarkLineCount(text) + 1;
    }
  }
  const std::string line = std::to_string(written.number) + "," + ElapsedText(elapsed) + "," +
                           std::string(date) + "," + std::string(time) + "," + std::string(from) +
                           "\r\n";
  if (replace) {
    // Heading and first mark are handed over as one text, so the replacement holds both from the
    // start.
    const std::string whole = header + line;
    written.result = os::WriteFileAtomically(
        path,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(whole.data()),
                                      whole.size()),
        os::Replace::kYes);
  } else {
    written.result = os::AppendToFile(path, os::FileKind::kMarks, line, header);
  }
  return written;
}

MarksRead ParseMarks(std::string_view text, std::string_view log_first_line,
                     std::string_view marks_name) {
  MarksRead read;
  const std::vector<std::string_view> lines = LinesOf(text);
  const std::string name = util::Printable(marks_name);
  if (lines.empty() || !lines[0].starts_with(kMarksFirstWords)) {
    read.problem = name + " is no marks file: its marks are not shown";
    return read;
  }
  if (lines[0] != FirstLineOf(log_first_line)) {
    read.problem = name + " holds the marks of another log (" +
                   util::Printable(lines[0].substr(kMarksFirstWords.size())) +
                   "): they are not shown";
    return read;
  }
  // The column line is passed over without a look at its names; a file with nothing after its
  // headings gives no marks and no problem.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (uikit::TrimView(lines[i], " \t").empty()) continue;
    const std::vector<std::string_view> fields = SplitComma(lines[i]);
    LogMark mark;
    double number = 0;
    // A mark's number is a whole number from 1 on, as AppendMark writes them.
    const bool numbered = fields.size() >= 2 && ParseLogNumber(fields[0], number) && number >= 1 &&
                          number <= std::numeric_limits<int>::max() && std::floor(number) == number;
    if (!numbered || !ParseLogNumber(fields[1], mark.elapsed)) {
      read.problem = name + ": line " + std::to_string(i + 1) +
                     " is no mark; the marks from it on are not shown";
      break;
    }
    // The range test above has to come first, since a double outside int's range has no defined
    // conversion: "3" passes, while "0", "2.5" and "3000000000" end the reading.
    mark.number = static_cast<int>(number);
    // Only the number and Elapsed are required; date, time and origin stay empty where the line
    // ends early.
    if (fields.size() > 2) mark.date = fields[2];
    if (fields.size() > 3) mark.time = fields[3];
    if (fields.size() > 4) mark.from = fields[4];
    read.marks.push_back(std::move(mark));
  }
  return read;
}

MarksRead ReadMarks(const std::filesystem::path& log_path, std::string_view log_first_line) {
  const std::filesystem::path path = MarksPathOf(log_path);
  if (!os::NameTaken(path)) return {};
  const os::FileBytes file = os::ReadFileBytes(path, kMaxMarksBytes);
  if (!file.result.ok) {
    MarksRead read;
    read.problem = file.result.message + ": the log's marks are not shown";
    return read;
  }
  return ParseMarks(
      std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()),
      log_first_line, path.filename().string());
}

MarkPlacer::MarkPlacer(std::vector<LogMark> marks) : marks_(std::move(marks)) {
  // At() only moves forward, so the marks must be in order of Elapsed. The stable sort keeps marks
  // of one record in the file's order.
  std::stable_sort(marks_.begin(), marks_.end(),
                   [](const LogMark& a, const LogMark& b) { return a.elapsed < b.elapsed; });
}

// Takes the marks whose Elapsed this record has reached and no earlier record took. With marks at
// 12.35 and 12.40 and records at 12.10, 12.60 and 13.10, the three calls give none, both and none.
// The span points into marks_, so it must not outlive the placer.
std::span<const LogMark> MarkPlacer::At(double elapsed) {
  const std::size_t first = next_;
  while (next_ < marks_.size() && marks_[next_].elapsed <= elapsed + kElapsedTolerance) ++next_;
  return std::span<const LogMark>(marks_).subspan(first, next_ - first);
}

std::span<const LogMark> MarkPlacer::Unplaced() const {
  return std::span<const LogMark>(marks_).subspan(next_);
}

std::string UnplacedText(std::span<const LogMark> marks) {
  std::string text;
  for (const LogMark& mark : marks) {
    if (!text.empty()) text += "; ";
    text += "mark " + std::to_string(mark.number) + " (at " +
            ElapsedText(static_cast<float>(mark.elapsed)) +
            " s) is past the log's last record and not shown";
  }
  return text;
}

}  // namespace gmecm::logging
