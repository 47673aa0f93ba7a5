/*
 * Frees disk space by deleting the program's own logs, oldest first, and handles the texts around
 * that: the size asked for and the words for the outcome. KeepFree measures the free space, takes
 * the sorted list from OwnLogsOldestFirst and measures again after each deletion, stopping as soon
 * as there is enough. File system failures are not thrown but end or shorten the work, and a
 * failed deletion is put into the report.
 */
#include "logging/log_cleanup.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>
#include <tuple>

namespace gmecm::logging {

// The length of 12 is 2 for "GM", 6 digits and 4 for ".csv", so the digit check stays within the
// name. The digits need not form a date: GM999999.csv passes as well.
bool IsOwnLogName(const std::string& name) {
  if (name.size() != 12 || !name.starts_with("GM") || !name.ends_with(".csv")) return false;
  return std::all_of(name.begin() + 2, name.begin() + 8,
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

std::vector<std::filesystem::path> OwnLogsOldestFirst(const std::filesystem::path& dir,
                                                      const std::string& open_log) {
  struct Log {
    std::filesystem::file_time_type changed;
    std::filesystem::path path;
  };
  std::vector<Log> logs;
  std::error_code error;
  // An error while listing ends the loop quietly, and the logs gathered so far are still returned.
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!IsOwnLogName(name) || name == open_log) continue;
    std::error_code status_error;
    // A symbolic link is not a log of the program's, whatever it leads to.
    if (!it->is_regular_file(status_error) || it->is_symlink(status_error)) continue;
    const auto changed = it->last_write_time(status_error);
    // A file whose time cannot be read has no place in the order, so it is left out and never
    // offered for deletion.
    if (status_error) continue;
    logs.push_back({changed, it->path()});
  }
  // The path decides between equal times, which keeps the order of deletion the same from run to
  // run.
  std::sort(logs.begin(), logs.end(), [](const Log& a, const Log& b) {
    return std::tie(a.changed, a.path) < std::tie(b.changed, b.path);
  });
  std::vector<std::filesystem::path> paths;
  for (Log& log : logs) paths.push_back(std::move(log.path));
  return paths;
}

namespace {

// Gives -1 when the space cannot be found out; KeepFree then deletes nothing more.
std::int64_t FreeBytes(const std::filesystem::path& dir) {
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(dir, error);
  if (error) return -1;
  return static_cast<std::int64_t>(space.available);
}

}  // namespace

CleanupReport KeepFree(const std::filesystem::path& dir, std::int64_t keep_free,
                       const std::string& open_log) {
  CleanupReport report;
  std::int64_t free = FreeBytes(dir);
  if (free < 0 || free >= keep_free) return report;
  // The list is complete before the first deletion, so removing files does not disturb a running
  // directory listing. With 48M free, 50M wanted and logs of 1M, 1.5M and 3M, the first two go and
  // the third stays.
  for (const std::filesystem::path& log : OwnLogsOldestFirst(dir, open_log)) {
    std::error_code error;
    // remove() returns false without an error when the file no longer exists. That case moves on
    // to the next log, while a real error ends the clean-up.
    if (!std::filesystem::remove(log, error) || error) {
      report.problem = "Cannot delete " + log.filename().string() +
                       " to make room: " + (error ? error.message() : std::string("it is gone")) +
                       ".";
      if (error) break;
      continue;
    }
    report.deleted.push_back(log.filename().string());
    free = FreeBytes(dir);
    if (free < 0 || free >= keep_free) break;
  }
  return report;
}

std::string CleanupWords(const CleanupReport& report, const std::string& keep_free_text) {
  std::string words;
  if (report.made_room()) {
    for (std::size_t i = 0; i < report.deleted.size(); ++i) {
      if (i > 0) words += i + 1 == report.deleted.size() ? " and " : ", ";
      words += report.deleted[i];
    }
    words += " deleted to keep " + keep_free_text + " free.";
  }
  // Deletions and a problem can both be present, since a log may fail after others went; a
  // carriage return parts the two sentences.
  if (!report.problem.empty()) words += (words.empty() ? "" : "\r") + report.problem;
  return words;
}

std::optional<std::int64_t> ParseSize(const std::string& text) {
  if (text.empty()) return std::nullopt;
  double unit = 1;
  std::string number = text;
  switch (std::toupper(static_cast<unsigned char>(text.back()))) {
    case 'K':
      unit = 1024.0;
      break;
    case 'M':
      unit = 1024.0 * 1024;
      break;
    case 'G':
      unit = 1024.0 * 1024 * 1024;
      break;
    default:
      // Zero marks "no suffix", so that the last digit of "4096" is not cut off below as if it
      // were a unit letter.
      unit = 0;
      break;
  }
  if (unit != 0) {
    number.pop_back();
  } else {
    unit = 1;
  }
  // Letting only digits and points through keeps out forms that stod would accept, such as "-5",
  // "1e3", "inf" or a leading blank. A lone "K" fails here too, its number being empty.
  if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '.';
      }))
    return std::nullopt;
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(number, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const double bytes = value * unit;
  // Up to a petabyte: far beyond any card.
  if (used != number.size() || !std::isfinite(bytes) || bytes < 0 || bytes > 1e15)
    return std::nullopt;
  return static_cast<std::int64_t>(std::llround(bytes));
}

}  // namespace gmecm::logging
