#pragma once
// The data logs the dashboard lists and hands out: the program's own logs in its folder,
// and nothing else. A name is one only when it is the name the program gives a data log
// (GMmmddnn.csv, logging/log_name), so no slash, dot-dot, percent sign or NUL of a
// request gets near a path; the file must be a regular file under that name, not a
// symbolic link (it is opened with O_NOFOLLOW and looked at after the open).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace gmecm::dashboard {

// Whether `name` is a data log name: "GM", four digits of month and day, two of the
// day's number, ".csv", exactly.
bool IsLogName(std::string_view name);

struct LogFile {
  std::string name;
  std::int64_t bytes = 0;
  std::string modified;  // "2027-01-03 14:02" local time
};

// The data logs in `dir`, newest first: regular files (not links) with a log name.
std::vector<LogFile> ListLogs(const std::filesystem::path& dir);

// The list as JSON: [{"name":"GM010301.csv","bytes":123,"modified":"..."}, ...].
std::string LogListJson(const std::vector<LogFile>& logs);

}  // namespace gmecm::dashboard
