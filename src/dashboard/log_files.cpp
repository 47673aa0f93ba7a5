/*
 * Finds the data logs in a folder and describes them as JSON for the dashboard. Names are checked
 * by pattern before the disk is asked about an entry, and one that cannot be examined is left out
 * rather than failing the list.
 */
#include "dashboard/log_files.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <system_error>

#include "dashboard/snapshot.hpp"

namespace gmecm::dashboard {
namespace {

bool Digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string LocalTimeText(std::filesystem::file_time_type when) {
  const auto system = std::chrono::file_clock::to_sys(when);
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

}  // namespace

// GM010301.csv is 2 + 6 + 4 = 12 characters. The length test comes first because substr throws
// when it starts past the end.
bool IsLogName(std::string_view name) {
  return name.size() == 12 && name.substr(0, 2) == "GM" && Digits(name.substr(2, 6)) &&
         name.substr(8) == ".csv";
}

std::vector<LogFile> ListLogs(const std::filesystem::path& dir) {
  struct Found {
    LogFile file;
    std::filesystem::file_time_type when;
  };
  std::vector<Found> found;
  std::error_code ec;
  // An unreadable folder gives an empty list, and an error midway keeps the logs found so far.
  // Entry errors use their own codes so they do not end the loop.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsLogName(name)) continue;
    std::error_code kind_ec;
    // symlink_status: a link is not one of the program's logs, wherever it leads.
    if (!std::filesystem::is_regular_file(it->symlink_status(kind_ec)) || kind_ec) continue;
    std::error_code size_ec, time_ec;
    const std::uintmax_t bytes = it->file_size(size_ec);
    const std::filesystem::file_time_type when = it->last_write_time(time_ec);
    if (size_ec || time_ec) continue;
    found.push_back({{name, static_cast<std::int64_t>(bytes), LocalTimeText(when)}, when});
  }
  // Sorts on the exact file time, as the text stops at minutes. Equal times fall back to the
  // higher name, so GM010302.csv precedes GM010301.csv.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.when != b.when ? a.when > b.when : a.file.name > b.file.name;
  });
  std::vector<LogFile> logs;
  for (Found& f : found) logs.push_back(std::move(f.file));
  return logs;
}

std::string LogListJson(const std::vector<LogFile>& logs) {
  std::string out = "[";
  for (const LogFile& log : logs) {
    // Only the opening bracket means no entry yet, so no comma.
    if (out.size() > 1) out += ",";
    out += "{\"name\":" + JsonString(log.name) + ",\"bytes\":" + std::to_string(log.bytes) +
           ",\"modified\":" + JsonString(log.modified) + "}";
  }
  return out + "]";
}

}  // namespace gmecm::dashboard
