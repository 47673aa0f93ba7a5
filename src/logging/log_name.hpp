#pragma once
// Data log names: "GM", the month and day as two digits each, the day's file number 01..98
// and ".csv" (GM031402.csv is the second log of 14 March). ChooseLogFileName takes the
// first number of the day whose file is missing or holds no log yet, so that logs are never
// overwritten, and stores the name in settings record 1.

#include <cstdint>
#include <filesystem>
#include <string>

#include "config/settings.hpp"
#include "os/clock.hpp"

namespace gmecm::logging {

inline constexpr int kLogSlotsPerDay = 98;
// A file shorter than this holds no Abbreviated (LogSize 0) or Full (LogSize 1) log.
inline constexpr std::int64_t kUnusedBelowAbbreviated = 620;
inline constexpr std::int64_t kUnusedBelowFull = 3200;

inline constexpr const char* kNoRoomMessage = "Clean-up your files. There is no room for new ones.";

// "GM" + mmdd of today.
std::string LogDayPrefix(const os::Clock& clock);
// The name of file number `number` (1..98) of the day `prefix` names.
std::string LogFileNameOf(const std::string& prefix, int number);

// The length below which a file counts as unused, for the LogSize setting.
std::int64_t UnusedThreshold(float log_size);

// True when a new log may take the file's place: it does not exist, or it is shorter than
// the threshold and holds no more than two lines (a header, an interrupted start or
// nothing). A file with a record line is a log and is kept whatever its length, as is a
// symbolic link (whatever it leads to) and a file that cannot be looked at.
bool LogSlotIsFree(const std::filesystem::path& path, std::int64_t threshold);

// The first name of the day in `dir` that no file (of any kind) has, other than `avoid`;
// empty when there is none. Deletes nothing: it names the log that takes over from one that
// vanished while logging.
std::string FirstAbsentLogName(const std::filesystem::path& dir, const os::Clock& clock,
                               const std::string& avoid);

// Chooses the data log name in `dir` and writes it back as settings record 1. Nothing is
// done while LogFileName is empty. The free file that was taken is deleted. When all 98
// files of the day hold logs, the name stays as it was and kNoRoomMessage is returned;
// nothing is deleted then. Returns what went wrong in words; empty when all went well.
std::string ChooseLogFileName(config::Settings& settings, const std::filesystem::path& dir,
                              const os::Clock& clock);

}  // namespace gmecm::logging
