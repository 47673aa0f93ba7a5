#include "logging/log_export.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "uikit/text.hpp"

namespace gmecm::logging {
namespace {

// The units the form files' labels and the unit suffixes end in, longer ones first where
// one ends another ("deg F" before "deg").
constexpr std::array<std::string_view, 15> kUnits = {"deg F", "deg C", "gm/sec", "kPa",   "RPM",
                                                     "MPH",   "KPH",   "volts",  "mV",    "ms",
                                                     "sec",   "deg",   "%",      "steps", "lbs"};

// A label without the blanks and tabs before it, nor those and a line end after it.
std::string_view TrimLabel(std::string_view text) {
  return uikit::RTrimView(uikit::LTrimView(text, " \t"), " \t\r");
}

// The start plus `elapsed` seconds, to the millisecond: "2026-12-24T15:04:26.109".
void AppendIsoTime(std::string& out, std::chrono::sys_seconds start, double elapsed) {
  const auto at = std::chrono::time_point_cast<std::chrono::milliseconds>(start) +
                  std::chrono::milliseconds(std::llround(elapsed * 1000.0));
  const auto days = std::chrono::floor<std::chrono::days>(at);
  const std::chrono::year_month_day date{days};
  const std::chrono::hh_mm_ss time{at - days};
  char text[40];
  const int length = std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%03ld", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
      static_cast<long>(time.seconds().count()), static_cast<long>(time.subseconds().count()));
  out.append(text, static_cast<std::size_t>(std::max(0, length)));
}

// A field the way the program's pictures write numbers: a minus, digits, at most one point.
// Such a field is a finite number without parsing it; anything else goes to from_chars.
bool IsPlainNumber(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  bool digit = false, point = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

// A cell of the output: quoted where the text holds a separator or a quote.
std::string Cell(std::string_view text) {
  if (text.find_first_of(",\"") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Rows gathered into pieces for the sink.
class Output {
 public:
  explicit Output(TextSink& sink) : sink_(sink) { text_.reserve(kExportChunkBytes * 2); }
  std::string& text() { return text_; }
  bool FlushIfFull() { return text_.size() < kExportChunkBytes || Flush(); }
  bool Flush() {
    const bool ok = text_.empty() || sink_.Write(text_);
    text_.clear();
    return ok;
  }

 private:
  TextSink& sink_;
  std::string text_;
};

class StringSink final : public TextSink {
 public:
  explicit StringSink(std::string& text) : text_(text) {}
  bool Write(std::string_view text) override {
    text_.append(text);
    return true;
  }
  std::string Failure() const override { return {}; }

 private:
  std::string& text_;
};

}  // namespace

std::string LabelWithUnit(std::string_view label) {
  label = TrimLabel(label);
  if (label == "Elapsed(s)") return "Elapsed (s)";
  for (std::string_view unit : kUnits) {
    if (label.size() <= unit.size() + 1 || !label.ends_with(unit)) continue;
    const std::string_view name = label.substr(0, label.size() - unit.size());
    if (name.back() != ' ') continue;
    return std::string(TrimLabel(name)) + " (" + std::string(unit) + ")";
  }
  return std::string(label);
}

ExportResult ExportDataLog(ByteSource& log, TextSink& out) {
  ExportResult result;
  // The first reading: how many runs, how many records before the end or a fault.
  int records = 0;
  {
    LogReader reader(log, LogReader::Fields::kCounted);
    if (!reader.ReadHeader()) {
      result.error = reader.Fault();
      return result;
    }
    while (reader.Next()) {
    }
    if (reader.ReadFailed()) {
      result.error = reader.Fault();
      return result;
    }
    records = reader.Records();
    result.runs = reader.Runs();
    if (!reader.Fault().empty())
      result.warning =
          reader.Fault() + "; the " + std::to_string(records) +
          (records == 1 ? " record before it is exported" : " records before it are exported");
  }
  if (const os::FileResult r = log.Rewind(); !r.ok) {
    result.error = r.message;
    return result;
  }

  LogReader reader(log);
  if (!reader.ReadHeader()) {
    result.error = reader.Fault();
    return result;
  }
  const bool with_runs = result.runs > 1;
  Output output(out);
  std::string& text = output.text();
  if (with_runs) text += "Run,";
  text += "Time";
  for (const std::string& label : reader.Header().columns) text += "," + Cell(LabelWithUnit(label));
  text += "\n";
  auto output_failed = [&] {
    result.error = out.Failure();
    result.output_failed = true;
    return result;
  };
  while (result.records < records && reader.Next()) {
    const LogRecordView& record = reader.Record();
    if (with_runs) {
      text += std::to_string(record.run);
      text += ',';
    }
    AppendIsoTime(text, record.start, record.elapsed);
    for (std::string_view field : record.fields) {
      text += ',';
      if (field.starts_with('+')) field.remove_prefix(1);
      double value = 0;
      if (field.starts_with('%') || (!IsPlainNumber(field) && !ParseLogNumber(field, value))) {
        ++result.overflowed;
        continue;
      }
      text.append(field);
    }
    text += '\n';
    ++result.records;
    if (!output.FlushIfFull()) return output_failed();
  }
  if (!output.Flush()) return output_failed();
  if (result.records < records) {
    // The log changed between the two readings.
    result.error = reader.Fault().empty() ? "the log changed while it was exported"
                                          : reader.Fault() +
                                                " (the log changed while it was "
                                                "exported)";
  }
  return result;
}

ExportResult ExportDataLog(std::string_view log) {
  std::string text;
  TextSource source(log);
  StringSink sink(text);
  ExportResult result = ExportDataLog(source, sink);
  result.text = result.ok() ? std::move(text) : std::string();
  return result;
}

}  // namespace gmecm::logging
