/*
 * Reads a data log as a stream of records through one fixed buffer. LineReader cuts the bytes of a
 * ByteSource into lines, and LogReader makes the header and then the records of them. ReadHeader
 * must come before Next(), which measures each record against the header's column count. The first
 * fault is kept and ends the reading for good, and a false from Next() without a fault is the
 * plain end of the log. Line texts and fields are views into the buffer, so they hold only until
 * the next line is read.
 */
#include "logging/log_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "uikit/text.hpp"

namespace gmecm::logging {
namespace {

// Elapsed times beyond this many seconds (some thirty years) are no log's.
constexpr double kMaxElapsed = 1e9;

// What a field is trimmed of.
constexpr std::string_view kFieldBlanks = " \t";

bool ParseInt(std::string_view text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "14" passes, "1x" and an empty text do not.
  return ec == std::errc() && end == text.data() + text.size();
}

void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  const char* start = line.data();
  const char* const end = start + line.size();
  for (const char* at = start; at != end; ++at) {
    if (*at != ',') continue;
    fields.push_back(uikit::TrimView(std::string_view(start, static_cast<std::size_t>(at - start)),
                                     kFieldBlanks));
    start = at + 1;
  }
  // What follows the last comma is a field even when it is empty, so "1,2," gives three.
  fields.push_back(uikit::TrimView(std::string_view(start, static_cast<std::size_t>(end - start)),
                                   kFieldBlanks));
}

// The first field alone, for a reading that only counts the others.
void FirstField(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  fields.push_back(uikit::TrimView(line.substr(0, line.find(',')), kFieldBlanks));
}

std::string LineText(int number) {
  return "line " + std::to_string(number);
}

}  // namespace

os::FileResult TextSource::Read(std::span<char> into, std::size_t& got) {
  // At the end of the text got becomes 0, which LineReader takes for the end of the source.
  got = std::min(into.size(), text_.size() - at_);
  std::memcpy(into.data(), text_.data() + at_, got);
  at_ += got;
  return {};
}

LineReader::LineReader(ByteSource& source, std::size_t buffer_bytes)
    : source_(source), buffer_(std::max<std::size_t>(buffer_bytes, 16)) {}

LineReader::Step LineReader::Next(Line& line) {
  if (!fault_.empty()) return Step::kFault;
  for (;;) {
    const char* const first = buffer_.data() + begin_;
    const char* const last = buffer_.data() + end_;
    const auto* lf = static_cast<const char*>(std::memchr(first, '\n', end_ - begin_));
    const char* limit = lf != nullptr ? lf : last;
    // CR is looked for only before the first LF, so of several line ends in the buffer the
    // earliest decides.
    const auto* cr =
        static_cast<const char*>(std::memchr(first, '\r', static_cast<std::size_t>(limit - first)));
    const char* line_end = nullptr;  // where the line's text ends
    const char* next = nullptr;      // where the next line begins
    // A CR as the last byte held does not pass this test: its LF may still be unread, and ending
    // the line now would make that LF an extra empty line. Such a CR waits for more bytes or for
    // the end of the source.
    if (cr != nullptr && cr + 1 < limit) {
      line_end = cr, next = cr + 1;  // a lone CR
    } else if (cr != nullptr && lf != nullptr) {
      line_end = cr, next = lf + 1;  // CR LF
    } else if (lf != nullptr) {
      line_end = lf, next = lf + 1;  // LF
    } else if (cr != nullptr && at_end_) {
      line_end = cr, next = cr + 1;  // a lone CR ends the text
    }
    if (line_end != nullptr) {
      line = {std::string_view(first, static_cast<std::size_t>(line_end - first)), ++number_, true};
      begin_ = static_cast<std::size_t>(next - buffer_.data());
      return Step::kLine;
    }
    if (at_end_) {
      if (begin_ == end_) return Step::kEnd;
      // The rest without a line end goes out once with ended false, by which LogReader knows a
      // record that was cut short.
      line = {std::string_view(first, end_ - begin_), ++number_, false};
      begin_ = end_;
      return Step::kLine;
    }
    // More bytes are needed: what is left moves to the front, and the rest is filled.
    if (begin_ > 0) {
      // This overwrites the bytes that earlier Line texts point to.
      std::memmove(buffer_.data(), first, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    // The rest already stands at the front here, so a full buffer means that a single line fills
    // it; reading on would ask for 0 bytes and look like the end of the source.
    if (end_ == buffer_.size()) {
      fault_ = LineText(number_ + 1) + " is longer than " + std::to_string(buffer_.size()) +
               " bytes, which no line of a data log is";
      return Step::kFault;
    }
    std::size_t got = 0;
    if (const os::FileResult r =
            source_.Read(std::span<char>(buffer_.data() + end_, buffer_.size() - end_), got);
        !r.ok) {
      fault_ = r.message;
      read_failed_ = true;
      return Step::kFault;
    }
    // The loop runs once more after this, to hand out a waiting CR or an unended last line.
    if (got == 0) at_end_ = true;
    end_ += got;
  }
}

// Reads the fixed layout that HeaderLine1 writes: in "Date :03-14-2002 Time :21:05:09" the date
// begins at offset 6 and the time at 23, which makes 31 characters the least. Whatever follows is
// ignored. start is set only on success.
bool ParseLogStart(std::string_view line, std::chrono::sys_seconds& start) {
  if (!line.starts_with("Date :") || line.size() < 31 || line.substr(16, 7) != " Time :")
    return false;
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (!ParseInt(line.substr(6, 2), month) || !ParseInt(line.substr(9, 2), day) ||
      !ParseInt(line.substr(12, 4), year) || !ParseInt(line.substr(23, 2), hour) ||
      !ParseInt(line.substr(26, 2), minute) || !ParseInt(line.substr(29, 2), second))
    return false;
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // Refuses days the calendar lacks, such as 02-30.
  if (!date.ok()) return false;
  // The digits are taken as they stand, with no time zone applied.
  start = std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
          std::chrono::seconds(second);
  return true;
}

bool ParseLogNumber(std::string_view text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also accepts "inf" and "nan", which isfinite turns away.
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

LogReader::LogReader(ByteSource& source, Fields fields, std::size_t buffer_bytes)
    : lines_(source, buffer_bytes), split_(fields == Fields::kSplit) {}

// Returns false in each case, so that a caller can stop and report in one statement.
bool LogReader::Stop(std::string words, bool cut_short) {
  stopped_ = true;
  cut_short_ = cut_short;
  fault_ = std::move(words);
  return false;
}

bool LogReader::ReadHeader() {
  LineReader::Line line;
  const LineReader::Step first = lines_.Next(line);
  if (first == LineReader::Step::kFault) return Stop(lines_.Fault());
  if (first == LineReader::Step::kEnd || !ParseLogStart(line.text, header_.start))
    return Stop("not a gmecm data log: the first line is not its \"Date :\" line");
  // Copied, because reading the second line may move the buffer under line.text.
  header_.first_line = std::string(line.text);
  start_ = header_.start;
  const LineReader::Step second = lines_.Next(line);
  if (second == LineReader::Step::kFault) return Stop(lines_.Fault());
  if (second == LineReader::Step::kLine) {
    SplitFields(uikit::TrimView(line.text, kFieldBlanks), fields_);
    for (std::string_view name : fields_) header_.columns.emplace_back(name);
  }
  // A log that ends after its first line has no columns and stops here as well.
  if (header_.columns.empty() ||
      (header_.columns[0] != "Elapsed(s)" && header_.columns[0] != "Elapsed (s)")) {
    header_.columns.clear();
    return Stop("not a gmecm data log: the second line does not name its columns");
  }
  return true;
}

bool LogReader::Next() {
  if (stopped_) return false;
  LineReader::Line line;
  for (;;) {
    const LineReader::Step step = lines_.Next(line);
    if (step == LineReader::Step::kEnd) {
      stopped_ = true;
      return false;
    }
    if (step == LineReader::Step::kFault) return Stop(lines_.Fault());
    const std::string_view text = uikit::TrimView(line.text, kFieldBlanks);
    if (text.empty()) {
      // Only closes the run; the count goes up at the next record, so several empty lines in a row
      // make no empty runs.
      run_open_ = false;
      continue;
    }
    if (text.starts_with("Date :")) {
      // A log whose header was written again: its clock counts from the new line.
      if (!ParseLogStart(text, start_))
        return Stop(LineText(line.number) + ": a \"Date :\" line that cannot be read");
      // The repeated column line is skipped unread: later records are still measured against the
      // first header's columns.
      const LineReader::Step columns = lines_.Next(line);  // its column line
      if (columns == LineReader::Step::kFault) return Stop(lines_.Fault());
      run_open_ = false;
      continue;
    }
    // Checked before the fields are counted, because a cut can leave the right number of them: a
    // last "12.5" may be the beginning of "12.57". An unended line of blanks has already passed as
    // empty.
    if (!line.ended) return Stop(LineText(line.number) + ": the last record is cut short", true);
    std::size_t count = 0;
    if (split_) {
      SplitFields(text, fields_);
      count = fields_.size();
    } else {
      FirstField(text, fields_);
      // One field more than commas, the same count SplitFields would give, so both modes refuse
      // the same lines.
      count = static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
    }
    if (count != header_.columns.size()) {
      return Stop(LineText(line.number) + " has " + std::to_string(count) +
                  " fields where the header names " + std::to_string(header_.columns.size()));
    }
    std::string_view elapsed_text = fields_.front();
    // from_chars takes a minus sign but no plus sign.
    if (elapsed_text.starts_with('+')) elapsed_text.remove_prefix(1);
    double elapsed = 0;
    if (!ParseLogNumber(elapsed_text, elapsed) || std::fabs(elapsed) > kMaxElapsed)
      return Stop(LineText(line.number) + " has no elapsed time");
    if (!run_open_) {
      ++runs_;
      run_open_ = true;
    }
    // Runs and records are counted only after the checks, so a refused line is in neither number.
    ++records_;
    record_ = {line.number, runs_, start_, elapsed, fields_};
    return true;
  }
}

}  // namespace gmecm::logging
