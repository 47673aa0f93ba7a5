/*
 * Converts a data log to comma-separated text or to the tab-separated MSL form, adding marks and
 * gaps in the data. ExportDataLog reads the log twice: the first reading settles the number of
 * runs, the usable records and the usual step between records, which the header and the gap test
 * need before any row can be written. The log is then rewound and its rows are built in one buffer
 * that goes to the sink piece by piece. Since output may already have been written when a later
 * step fails, a caller must look at the result's error before using it.
 */
#include "logging/log_export.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "logging/log_marks.hpp"
#include "uikit/text.hpp"
#include "util/printable.hpp"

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
  // Rounding is done on the whole time before it is split into fields, so 1.9996 s becomes 2.000 s
  // and carries into the seconds, and if need be into the next day.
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
  // At least one digit is required, so "-" and "." alone are refused, as is a second point;
  // "-12.5" passes.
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
    // A quote inside a quoted cell is doubled: a"b is written as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Rows gathered into pieces for the sink.
class Output {
 public:
  // Room for twice the piece size, because a piece is sent only after the row that takes it past
  // the limit; the excess then seldom makes the buffer grow.
  explicit Output(TextSink& sink) : sink_(sink) { text_.reserve(kExportChunkBytes * 2); }
  // Rows are appended straight to this buffer. Flushing clears it but does not replace it, so a
  // reference taken once stays good for the life of the Output.
  std::string& text() { return text_; }
  // True also when nothing was due to be written; false means that the sink refused the text.
  bool FlushIfFull() { return text_.size() < kExportChunkBytes || Flush(); }
  bool Flush() {
    const bool ok = text_.empty() || sink_.Write(text_);
    // Cleared even after a failed write, so the text is lost and the export has to stop there.
    text_.clear();
    return ok;
  }

 private:
  TextSink& sink_;
  std::string text_;
};

// Collects the output in a string owned by the caller, which must outlive the sink. Write always
// succeeds, so there is no failure to word.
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

NameAndUnit SplitLabel(std::string_view label) {
  label = TrimLabel(label);
  if (label == "Elapsed(s)") return {"Elapsed", "s"};
  for (std::string_view unit : kUnits) {
    // Needs at least one character of name and a blank besides the unit, so a label that is only
    // "RPM" stays a name.
    if (label.size() <= unit.size() + 1 || !label.ends_with(unit)) continue;
    const std::string_view name = label.substr(0, label.size() - unit.size());
    // The unit must be a word of its own: "Coolant deg F" splits into "Coolant" and "deg F", while
    // "Load%" is kept whole here.
    if (name.back() != ' ') continue;
    return {std::string(TrimLabel(name)), std::string(unit)};
  }
  // Here the unit is inferred from the name and not cut from it, so the name stays the complete
  // label.
  const bool counts = uikit::UpperCase(std::string(label)).find("COUNT") != std::string::npos;
  return {std::string(label), counts ? "count" : ""};
}

void StepCounts::Add(double step) {
  // Written so that a NaN is dropped along with zero and backward steps.
  if (!(step > 0)) return;
  // Whole milliseconds, cut off rather than rounded, choose the counter: 0.0625 s goes to 62.
  // Steps of kMost milliseconds or more share one counter, which bounds the index.
  const auto ms = static_cast<std::size_t>(std::min(step * 1000.0, static_cast<double>(kMost)));
  counts_[ms] += 1;
  total_ += 1;
}

// Walks up the counters until half of all steps are covered and returns the middle of that
// millisecond. With two steps at 62 and two at 100, the count reaches 2 of 4 at 62 and the result
// is 0.0625 s. Without any steps it is 0.
double StepCounts::Median() const {
  std::int64_t seen = 0;
  for (std::size_t ms = 0; ms < counts_.size() && total_ > 0; ++ms) {
    seen += counts_[ms];
    if (seen * 2 >= total_) return (static_cast<double>(ms) + 0.5) / 1000.0;
  }
  return 0;
}

std::string LabelWithUnit(std::string_view label) {
  const NameAndUnit split = SplitLabel(label);
  // An unchanged name means the unit was inferred, as for a label holding "COUNT", and adding it
  // in brackets would say it twice.
  if (split.unit.empty() || split.name == TrimLabel(label)) return std::string(TrimLabel(label));
  return split.name + " (" + split.unit + ")";
}

namespace {

void AppendFixed(std::string& out, double value, int decimals) {
  char text[48];
  const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
  // snprintf returns the length the full text would have had, which for a huge value is more than
  // the buffer holds; the limit of 47 leaves out the closing zero and prevents reading past the
  // end.
  out.append(text, static_cast<std::size_t>(std::clamp(length, 0, 47)));
}

// A name or unit in an MSL row: no tab or line end in it.
std::string MslCell(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

// "MARK 003 - text", the MSL marker line.
void AppendMarker(std::string& out, int number, const std::string& text) {
  char head[32];
  std::snprintf(head, sizeof head, "MARK %03d - ", number);
  out += head;
  out += MslCell(text);
  out += '\n';
}

// Leaves out empty parts together with their dashes, so a mark with only a time reads "Mark 3 - "
// and that time.
std::string MarkWords(const LogMark& mark) {
  std::string words = "Mark " + std::to_string(mark.number);
  for (const std::string* part : {&mark.from, &mark.date, &mark.time})
    if (!part->empty()) words += " - " + *part;
  return words;
}

void AddWarning(std::string& warning, const std::string& words) {
  if (words.empty()) return;
  if (!warning.empty()) warning += "; ";
  warning += words;
}

}  // namespace

ExportResult ExportDataLog(ByteSource& log, TextSink& out, const ExportOptions& options) {
  ExportResult result;
  // The first reading: how many runs, how many records before the end or a fault, the pace.
  int records = 0;
  {
    LogReader reader(log, LogReader::Fields::kCounted);
    if (!reader.ReadHeader()) {
      result.error = reader.Fault();
      return result;
    }
    StepCounts steps;
    int run = 0;
    double last = 0;
    while (reader.Next()) {
      const LogRecordView& record = reader.Record();
      // Steps are taken only within a run; the difference between the last record of one run and
      // the first of the next says nothing about the pace.
      if (record.run == run) steps.Add(record.elapsed - last);
      run = record.run;
      last = record.elapsed;
    }
    // A failed read ends the export, whereas any other fault only limits it to the records before
    // the fault and becomes a warning.
    if (reader.ReadFailed()) {
      result.error = reader.Fault();
      return result;
    }
    records = reader.Records();
    result.runs = reader.Runs();
    result.pace = steps.Median();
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
  MarkPlacer marks;
  // Marks are optional; without their text the placer stays as constructed, and the same row code
  // runs for both cases.
  if (options.marks_text) {
    MarksRead read =
        ParseMarks(*options.marks_text, reader.Header().first_line, options.marks_name);
    AddWarning(result.warning, read.problem);
    marks = MarkPlacer(std::move(read.marks));
  }
  const bool msl = options.format == ExportFormat::kMsl;
  const char separator = msl ? '\t' : ',';
  // The run column appears only when there is more than one run. The header and the rows both test
  // this flag, so that their columns agree.
  const bool with_runs = result.runs > 1;
  const double gap_step = GapStepOf(result.pace);
  Output output(out);
  // Bound once for the whole export; this works because flushing empties the same string.
  std::string& text = output.text();
  if (msl) {
    text += "\"gmecm export of " + MslCell(util::Printable(options.log_name)) + ": " +
            MslCell(util::Printable(reader.Header().first_line)) + "\"\n";
    text += "\"Capture Date: ";
    AppendIsoTime(text, reader.Header().start, 0);
    text += "\"\n";
    // Names and units are built side by side, since MSL wants them on two lines; each column must
    // add one tab to both.
    std::string units;
    if (with_runs) {
      text += "Run\t";
      units += "\t";
    }
    text += "Time";
    units += "s";
    for (const std::string& label : reader.Header().columns) {
      const NameAndUnit split = SplitLabel(label);
      text += '\t' + MslCell(split.name);
      units += '\t' + MslCell(split.unit);
    }
    text += "\n" + units + "\n";
  } else {
    if (with_runs) text += "Run,";
    text += "Time";
    for (const std::string& label : reader.Header().columns)
      text += "," + Cell(LabelWithUnit(label));
    text += ",Mark,Gap (s)\n";
  }
  auto output_failed = [&] {
    result.error = out.Failure();
    result.output_failed = true;
    return result;
  };
  int run = 0, markers = 0;
  double last = 0;
  std::chrono::sys_seconds first_start{};
  double first_elapsed = 0;
  // Stops at the count from the first reading before asking for another record, so a fault already
  // reported as a warning is not met again and records added since are left out.
  while (result.records < records && reader.Next()) {
    const LogRecordView& record = reader.Record();
    if (result.records == 0) {
      first_start = record.start;
      first_elapsed = record.elapsed;
    }
    const double step = record.elapsed - last;
    // A longer wait counts as a gap only inside one run, and a gap_step of 0 turns the test off.
    const bool gap = record.run == run && gap_step > 0 && step > gap_step;
    run = record.run;
    last = record.elapsed;
    if (gap) ++result.gaps;
    if (gap && msl) {
      // The gap marker goes before the row that ends the gap, while the markers for marks follow
      // their row. Both draw on one counter, so marker numbers rise through the file and need not
      // equal a mark's own number.
      std::string words = "Gap - no data packs for ";
      AppendFixed(words, step, 4);
      AppendMarker(text, ++markers, words + " s (link lost)");
    }
    if (with_runs) {
      text += std::to_string(record.run);
      text += separator;
    }
    if (msl) {
      // Seconds since the first exported record, carried across runs by their start times: a first
      // record at 0.1 s and one at 0.5 s of a run started 60 s later give 60.4000.
      AppendFixed(text,
                  static_cast<double>((record.start - first_start).count()) + record.elapsed -
                      first_elapsed,
                  4);
    } else {
      AppendIsoTime(text, record.start, record.elapsed);
    }
    for (std::string_view field : record.fields) {
      text += separator;
      if (field.starts_with('+')) field.remove_prefix(1);
      double value = 0;
      // The cheap test comes first, and the full parse runs only for fields it refuses. A field
      // starting with '%' or not readable as a number leaves an empty cell, as its separator is
      // already written, and is counted in overflowed.
      if (field.starts_with('%') || (!IsPlainNumber(field) && !ParseLogNumber(field, value))) {
        ++result.overflowed;
        continue;
      }
      text.append(field);
    }
    const std::span<const LogMark> here = marks.At(record.elapsed);
    result.marks += static_cast<int>(here.size());
    if (msl) {
      text += '\n';
      for (const LogMark& mark : here) AppendMarker(text, ++markers, MarkWords(mark));
    } else {
      text += ',';
      // Several marks on one record share the cell, their numbers parted by blanks, which need no
      // quoting.
      for (std::size_t m = 0; m < here.size(); ++m) {
        if (m > 0) text += ' ';
        text += std::to_string(here[m].number);
      }
      text += ',';
      if (gap) AppendFixed(text, step, 4);
      text += '\n';
    }
    ++result.records;
    if (!output.FlushIfFull()) return output_failed();
  }
  // Sends what is left below the piece size; without it the last rows would be missing.
  if (!output.Flush()) return output_failed();
  if (result.records < records) {
    // The log changed between the two readings.
    result.error = reader.Fault().empty() ? "the log changed while it was exported"
                                          : reader.Fault() +
                                                " (the log changed while it was "
                                                "exported)";
    return result;
  }
  AddWarning(result.warning, UnplacedText(marks.Unplaced()));
  return result;
}

ExportResult ExportDataLog(std::string_view log, const ExportOptions& options) {
  std::string text;
  TextSource source(log);
  StringSink sink(text);
  ExportResult result = ExportDataLog(source, sink, options);
  // After an error the text is dropped, so a caller of this form never receives half an export.
  result.text = result.ok() ? std::move(text) : std::string();
  return result;
}

}  // namespace gmecm::logging
