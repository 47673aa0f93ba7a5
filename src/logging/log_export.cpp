/*
 * Reads a whole log into rows, then writes them out as tidy CSV; reading comes first because the
 * run column depends on how many runs were found. Line and field views point into the caller's
 * text, while rows hold their own strings. The latest "Date :" line sets the clock that turns
 * elapsed seconds into absolute times, and the first column line fixes the field count that
 * records must match. The first line that cannot be read ends the export with an error and no
 * text.
 */
#include "logging/log_export.hpp"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace gmecm::logging {
namespace {

// The units the form files' labels and the unit suffixes end in, longer ones first where
// one ends another ("deg F" before "deg").
constexpr std::array<std::string_view, 15> kUnits = {"deg F", "deg C", "gm/sec", "kPa",   "RPM",
                                                     "MPH",   "KPH",   "volts",  "mV",    "ms",
                                                     "sec",   "deg",   "%",      "steps", "lbs"};

// The CR goes from the end only. Lines are split at LF, so this is what removes the CR of a CR LF
// line end.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Empty pieces are kept: "a,,b" gives three and an empty line gives one, so the result is never
// empty.
std::vector<std::string_view> Split(std::string_view line, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(separator, start);
    parts.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool ParseInt(std::string_view text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// "Date :12-24-2026 Time :15:04:26, 730, small": the local time the log's clock counts from.
bool ParseStart(std::string_view line, std::chrono::sys_seconds& start) {
  // The fields sit at fixed places, counted from 0: the date in characters 6 to 15 and the time in
  // 23 to 30, hence the minimum of 31 characters.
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
  if (!date.ok()) return false;
  // The local time is counted as if it were UTC and IsoTime turns it back the same way, so no time
  // zone shifts it.
  start = std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
          std::chrono::seconds(second);
  return true;
}

// The start plus `elapsed` seconds, to the millisecond: "2026-12-24T15:04:26.109".
std::string IsoTime(std::chrono::sys_seconds start, double elapsed) {
  const auto at = std::chrono::time_point_cast<std::chrono::milliseconds>(start) +
                  std::chrono::milliseconds(std::llround(elapsed * 1000.0));
  // floor gives the day the moment falls in, so a log that runs past midnight goes on with the
  // next date: 23:59:59 plus 2 seconds is 00:00:01 of the next day.
  const auto days = std::chrono::floor<std::chrono::days>(at);
  const std::chrono::year_month_day date{days};
  const std::chrono::hh_mm_ss time{at - days};
  char text[40];
  std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%03ld", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
      static_cast<long>(time.seconds().count()), static_cast<long>(time.subseconds().count()));
  return text;
}

// A field as a number without its padding: "+1.5" and "  750" -> "1.5" and "750".
std::string Number(std::string_view field) {
  field = Trim(field);
  if (field.starts_with('+')) field.remove_prefix(1);
  return std::string(field);
}

// from_chars also reads "inf" and "nan", which the last test refuses.
bool ParseNumber(std::string_view text, double& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Elapsed times beyond this many seconds (some thirty years) are no log's.
constexpr double kMaxElapsed = 1e9;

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

struct Row {
  int run;
  std::string time;
  std::vector<std::string> cells;
};

}  // namespace

std::string LabelWithUnit(std::string_view label) {
  label = Trim(label);
  if (label == "Elapsed(s)") return "Elapsed (s)";
  for (std::string_view unit : kUnits) {
    // The label must be longer than the unit and one blank, so the name below has at least one
    // character for back() to look at.
    if (label.size() <= unit.size() + 1 || !label.ends_with(unit)) continue;
    const std::string_view name = label.substr(0, label.size() - unit.size());
    // Only a unit that stands as its own word counts: "Parsec" keeps its "sec".
    if (name.back() != ' ') continue;
    return std::string(Trim(name)) + " (" + std::string(unit) + ")";
  }
  return std::string(label);
}

ExportResult ExportDataLog(std::string_view log) {
  ExportResult result;
  std::vector<std::string_view> lines = Split(log, '\n');
  for (std::string_view& line : lines) line = Trim(line).empty() ? std::string_view() : line;
  std::chrono::sys_seconds start{};
  if (lines.size() < 2 || !ParseStart(lines[0], start)) {
    result.error = "not a gmecm data log: the first line is not its \"Date :\" line";
    return result;
  }
  std::vector<std::string> labels;
  for (std::string_view label : Split(Trim(lines[1]), ',')) labels.push_back(LabelWithUnit(label));
  // The elapsed time must be the first column, since the time of a record is computed from its
  // first cell.
  if (labels.empty() || labels[0] != "Elapsed (s)") {
    result.error = "not a gmecm data log: the second line does not name its columns";
    return result;
  }

  std::vector<Row> rows;
  bool run_open = false;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::string_view line = Trim(lines[i]);
    if (line.empty()) {
      // An empty line only closes the run and the next record opens a new one, so repeated or
      // trailing empty lines add no run.
      run_open = false;
      continue;
    }
    if (line.starts_with("Date :")) {
      // A log whose header was written again: its clock counts from the new line.
      if (!ParseStart(line, start)) {
        result.error = "line " + std::to_string(i + 1) + ": a \"Date :\" line that cannot be read";
        return result;
      }
      // The repeated column line is passed over unread; the labels of the first one stay in force.
      ++i;  // its column line
      run_open = false;
      continue;
    }
    const std::vector<std::string_view> fields = Split(line, ',');
    if (fields.size() != labels.size()) {
      result.error = "line " + std::to_string(i + 1) + " has " + std::to_string(fields.size()) +
                     " fields where the header names " + std::to_string(labels.size());
      return result;
    }
    if (!run_open) {
      ++result.runs;
      run_open = true;
    }
    Row row{result.runs, {}, {}};
    for (std::string_view field : fields) {
      // The cell keeps the log's own digits and the parsed value only tests them. An empty field
      // fails the test too and counts as overflowed.
      std::string cell = Number(field);
      double value = 0;
      if (cell.starts_with('%') || !ParseNumber(cell, value)) {
        ++result.overflowed;
        cell.clear();
      }
      row.cells.push_back(std::move(cell));
    }
    double elapsed = 0;
    // An elapsed time that overflowed was cleared above and stops the export here, as the row
    // could get no time. The bound also keeps the milliseconds within what llround can return.
    if (!ParseNumber(row.cells[0], elapsed) || std::fabs(elapsed) > kMaxElapsed) {
      result.error = "line " + std::to_string(i + 1) + " has no elapsed time";
      return result;
    }
    row.time = IsoTime(start, elapsed);
    rows.push_back(std::move(row));
  }

  const bool with_runs = result.runs > 1;
  std::string& out = result.text;
  if (with_runs) out += "Run,";
  out += "Time";
  for (const std::string& label : labels) out += "," + Cell(label);
  out += "\n";
  for (const Row& row : rows) {
    if (with_runs) out += std::to_string(row.run) + ",";
    out += row.time;
    // These cells are numbers or empty, so unlike the labels they need no quoting.
    for (const std::string& cell : row.cells) out += "," + cell;
    out += "\n";
  }
  result.records = static_cast<int>(rows.size());
  return result;
}

}  // namespace gmecm::logging
