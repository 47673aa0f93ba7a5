#include "plotter/log_loader.hpp"

#include <cmath>
#include <optional>

#include "decode/ecm_profile.hpp"
#include "logging/items.hpp"
#include "util/one_based.hpp"
#include "util/printable.hpp"

namespace gmecm::plotter {
namespace {

struct Line {
  std::string_view text;
  int number = 0;     // from 1
  bool ended = true;  // a line end follows it
};

// The file's lines; CR LF, LF and a lone CR each end one.
std::vector<Line> SplitLines(std::string_view contents) {
  std::vector<Line> lines;
  std::size_t start = 0;
  int number = 1;
  while (start < contents.size()) {
    const std::size_t end = contents.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back({contents.substr(start), number, false});
      break;
    }
    lines.push_back({contents.substr(start, end - start), number++, true});
    start =
        end +
        (contents[end] == '\r' && end + 1 < contents.size() && contents[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

bool IsBlankLine(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// An item as a fault names it: in quotes, cut to a length that keeps the line short.
std::string Quoted(std::string_view text) {
  constexpr std::size_t kLongest = 16;
  if (text.size() <= kLongest) return "\"" + util::Printable(text) + "\"";
  return "\"" + util::Printable(text.substr(0, kLongest)) + "...\"";
}

std::string LineText(int number) {
  return "line " + std::to_string(number);
}

// Two digits at `at` of `text`, or nothing.
std::optional<int> TwoDigits(std::string_view text, std::size_t at) {
  if (at + 2 > text.size()) return std::nullopt;
  const char high = text[at], low = text[at + 1];
  if (high < '0' || high > '9' || low < '0' || low > '9') return std::nullopt;
  return (high - '0') * 10 + (low - '0');
}

// The hh:mm:ss at characters 24-31 of "Date :mm-dd-yyyy Time :hh:mm:ss".
std::optional<float> StartTimeOf(std::string_view first_item) {
  const auto hours = TwoDigits(first_item, 23), minutes = TwoDigits(first_item, 26),
             seconds = TwoDigits(first_item, 29);
  if (!hours || !minutes || !seconds || first_item[25] != ':' || first_item[28] != ':')
    return std::nullopt;
  return static_cast<float>(*hours * 3600 + *minutes * 60 + *seconds);
}

const decode::EcmProfile* ProfileNamed(std::string_view ecm_text) {
  for (const decode::EcmProfile& profile : decode::EcmProfiles())
    if (ecm_text.substr(0, profile.ShortName.size()) == profile.ShortName) return &profile;
  return nullptr;
}

std::string LogKind(std::string_view ecm_name, bool full) {
  return std::string(full ? "a Full " : "an Abbreviated ") + std::string(ecm_name) + " log";
}

// "line 7: 249 columns, but a Full ECM 165 log has 217 (a Full ECM 730 log has 249)".
std::string ColumnsProblem(int line, int columns, const decode::EcmProfile& ecm, bool full) {
  std::string text = LineText(line) + ": " + std::to_string(columns) + " columns, but " +
                     LogKind(ecm.Name, full) + " has " +
                     std::to_string(RecordColumns(ecm.StatusByteCount, full));
  for (const decode::EcmProfile& other : decode::EcmProfiles())
    for (const bool other_full : {true, false})
      if (RecordColumns(other.StatusByteCount, other_full) == columns)
        return text + " (" + LogKind(other.Name, other_full) + " has " + std::to_string(columns) +
               ")";
  return text;
}

// Reads the header into `log`; false (with the problem told) when it is not one.
bool ReadHeader(const std::vector<Line>& lines, LoadedLog& log, const decode::EcmProfile*& ecm) {
  if (lines.empty() || (lines.size() == 1 && IsBlankLine(lines[0].text))) {
    log.Problem = "The log is empty";
    return false;
  }
  log.FirstLine = std::string(lines[0].text);
  logging::ItemReader reader(lines[0].text);
  std::vector<std::string> items;
  while (items.size() < 3) {
    const auto item = reader.ReadText();
    if (!item) break;
    items.push_back(item->text);
  }
  for (const std::string& item : items)
    log.HeaderText += (log.HeaderText.empty() ? "" : ", ") + item;
  if (items.size() < 3) {
    log.Problem = LineText(1) + ": the header does not name the ECM type and the log size";
    return false;
  }
  const auto start = StartTimeOf(items[0]);
  if (!start) {
    log.Problem = LineText(1) + ": the header has no start time \"Time :hh:mm:ss\"";
    return false;
  }
  ecm = ProfileNamed(items[1]);
  if (ecm == nullptr) {
    log.Problem = LineText(1) + ": " + Quoted(items[1]) + " is not an ECM type the program knows";
    return false;
  }
  log.StartTime = *start;
  log.StatusByteCount = ecm->StatusByteCount;
  log.Full = items[2].substr(0, 3) == "big";
  if (lines.size() < 2) {
    log.Problem = LineText(2) + ": the column names are missing";
    return false;
  }
  return true;
}

// Reads one record line into `point`; the problem when it is not a whole record.
// `numbers` is room for the line's numbers, kept from line to line.
std::string ReadRecord(const Line& line, const LoadedLog& log, const decode::EcmProfile& ecm,
                       std::vector<float>& numbers, LogPoint& point) {
  if (!line.ended) return LineText(line.number) + ": the last record is cut short";
  numbers.clear();
  std::string fault;  // the first item that is not a whole number
  logging::ItemReader reader(line.text);
  while (const auto item = reader.ReadNumberText()) {
    numbers.push_back(0);
    if (!fault.empty()) continue;
    // A value too big for its picture was written with the picture's "%" in front.
    const std::string_view number =
        !item->empty() && item->front() == '%' ? std::string_view(*item).substr(1) : *item;
    const auto value = logging::DecimalValue(number);
    const auto single = value ? static_cast<float>(*value) : 0.0f;
    if (value && std::isfinite(single)) {
      numbers.back() = single;
      continue;
    }
    fault = LineText(line.number) + ", column " + std::to_string(numbers.size()) + ": " +
            Quoted(*item) + (value ? " is out of range" : " is not a number");
  }
  const int columns = static_cast<int>(numbers.size());
  if (columns != RecordColumns(log.StatusByteCount, log.Full))
    return ColumnsProblem(line.number, columns, ecm, log.Full);
  if (!fault.empty()) return fault;
  point.Time = log.StartTime + numbers.front();
  point.Elapsed = numbers.front();
  const std::size_t first_value = numbers.size() - decode::kComputedValueCount;
  for (int v = 1; v <= decode::kComputedValueCount; ++v)
    util::At(point.Values, v) = numbers[first_value + static_cast<std::size_t>(v - 1)];
  return {};
}

}  // namespace

int RecordColumns(int status_byte_count, bool full) {
  return 1 + (full ? decode::kRawByteCount + logging::kBitsPerStatusByte * status_byte_count : 0) +
         decode::kComputedValueCount;
}

LoadedLog LoadDataLog(std::string_view contents) {
  LoadedLog log;
  const std::vector<Line> lines = SplitLines(contents);
  const decode::EcmProfile* ecm = nullptr;
  if (!ReadHeader(lines, log, ecm)) return log;
  std::vector<float> numbers;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (IsBlankLine(line.text)) continue;
    if (static_cast<int>(log.Points.size()) == kMaxPlotPoints) {
      log.MoreRecords = true;
      break;
    }
    LogPoint point;
    log.Problem = ReadRecord(line, log, *ecm, numbers, point);
    if (!log.Problem.empty()) break;
    log.Points.push_back(point);
  }
  if (log.Points.empty() && log.Problem.empty()) log.Problem = "The log holds no records";
  return log;
}

LoadedLog LoadDataLog(logging::ByteSource& source) {
  // The head of the log that the points come from, as the file has it: line ends kept as
  // CR LF, a last line without one left without.
  std::string head;
  logging::LineReader lines(source);
  logging::LineReader::Line line;
  int records = 0;
  for (;;) {
    const logging::LineReader::Step step = lines.Next(line);
    if (step == logging::LineReader::Step::kEnd) break;
    if (step == logging::LineReader::Step::kFault) {
      // The head's own fault comes first; else the reader's (a line too long, a failed read).
      LoadedLog log = LoadDataLog(head);
      if (lines.ReadFailed() || log.Problem.empty() || log.Problem == "The log holds no records")
        log.Problem = lines.Fault();
      return log;
    }
    head.append(line.text);
    if (line.ended) head += "\r\n";
    if (line.number > 2 && !IsBlankLine(line.text) && ++records > kMaxPlotPoints) break;
  }
  return LoadDataLog(head);
}

}  // namespace gmecm::plotter
