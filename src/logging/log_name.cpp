/*
 * Finds the first file number of the day that a new log may use. LogDayPrefix and LogFileNameOf
 * form the candidate names, and LogSlotIsFree judges a file by its type, length and lines.
 * ChooseLogFileName removes the file it takes over and saves the name in the settings, while
 * FirstAbsentLogName wants a name that nothing holds and changes nothing.
 */
#include "logging/log_name.hpp"

#include <system_error>

#include "os/files.hpp"

namespace gmecm::logging {

std::string LogDayPrefix(const os::Clock& clock) {
  const std::string date = os::DateText(clock);  // mm-dd-yyyy
  // The positions count on two-digit months and days: "03-14-2002" gives "03" and "14", so
  // "GM0314".
  return "GM" + date.substr(0, 2) + date.substr(3, 2);
}

std::string LogFileNameOf(const std::string& prefix, int number) {
  return prefix + (number < 10 ? "0" : "") + std::to_string(number) + ".csv";
}

std::int64_t UnusedThreshold(float log_size) {
  return log_size == 1 ? kUnusedBelowFull : kUnusedBelowAbbreviated;
}

bool LogSlotIsFree(const std::filesystem::path& path, std::int64_t threshold) {
  // A link is somebody's doing, not a log the program left: it is never taken.
  std::error_code error;
  if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::symlink)
    return false;
  const os::FileSize size = os::FileLength(path);
  // A missing file is free; one whose length cannot be learned is kept.
  if (size.result.NotFound()) return true;
  if (!size.result.ok || size.length >= threshold) return false;
  const os::FileBytes file = os::ReadFileBytes(path, static_cast<std::size_t>(threshold));
  if (!file.result.ok) return false;
  int lines = 0;
  bool content = false;
  // Counts lines that have text; CR does not count as text, so an empty CR LF line adds nothing.
  // Two header lines give 2 and the file is free, one record more gives 3 and it is kept.
  for (const std::uint8_t c : file.bytes) {
    if (c == '\n') {
      lines += content ? 1 : 0;
      content = false;
    } else if (c != '\r') {
      content = true;
    }
  }
  // A last line without its line end counts too, so a record cut short still keeps its file.
  lines += content ? 1 : 0;
  return lines <= 2;
}

std::string FirstAbsentLogName(const std::filesystem::path& dir, const os::Clock& clock,
                               const std::string& avoid) {
  const std::string prefix = LogDayPrefix(clock);
  for (int n = 1; n <= kLogSlotsPerDay; ++n) {
    const std::string name = LogFileNameOf(prefix, n);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(dir / name, error);
    // symlink_status does not follow links, so a link that leads nowhere still holds its name. A
    // failed look gives another type than not_found, and that name is passed over as well.
    if (name != avoid && status.type() == std::filesystem::file_type::not_found) return name;
  }
  return {};
}

std::string ChooseLogFileName(config::Settings& settings, const std::filesystem::path& dir,
                              const os::Clock& clock) {
  if (settings.LogFileName.empty()) return {};
  const std::string prefix = LogDayPrefix(clock);
  const std::int64_t threshold = UnusedThreshold(settings.LogSize);
  for (int n = 1; n <= kLogSlotsPerDay; ++n) {
    const std::string name = LogFileNameOf(prefix, n);
    const std::filesystem::path path = dir / name;
    if (!LogSlotIsFree(path, threshold)) continue;
    std::string problems;
    std::error_code error;
    // Removing a file that does not exist sets no error, so a missing file needs no case of its
    // own.
    std::filesystem::remove(path, error);
    if (error)
      problems = "Cannot delete the unused file " + path.string() + ": " +
                 os::ErrorText(error.value()) + ".";
    // A failed delete does not end the choice: the name is still set and saved, and the words for
    // both failures are joined by a CR.
    settings.LogFileName = name;
    const config::SettingsFileResult saved = config::SaveLogFileName(settings, dir);
    if (!saved.ok()) problems += (problems.empty() ? "" : "\r") + saved.Message();
    return problems;
  }
  return kNoRoomMessage;
}

}  // namespace gmecm::logging
