#pragma once
// The settings record and its file "DEFAULT.DAT".
//
// The file is a random-access file of 128-byte records, one setting per record: record n
// starts at byte (n - 1) * 128. Record 1 holds LogFileName as a 16-bit little-endian length
// L (at most 126) and L characters; records 2 to 17 hold the other fields, in the order of
// the struct, as IEEE single-precision reals, little-endian. Only the value bytes at a
// record's start are ever written or read; the rest of each record is left as it is. Bytes
// that the file does not hold read as 0, so a missing or empty file reads as all zeros,
// with EcmType 0 meaning "no settings stored yet".

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "os/clock.hpp"
#include "os/files.hpp"

namespace gmecm::config {

struct Settings {
  std::string LogFileName;   // rec 1: current data log name, e.g. GM122101.csv
  float LogSize = 0;         // rec 2: 1 Full, 0 Abbreviated
  float EcmMode = 0;         // rec 3: 1 offline, 0 diagnostic ECM mode
  float BaudRate = 0;        // rec 4: bit/s
  float UpdateTime = 0;      // rec 5: seconds between acquisition cycles
  float VssFactor = 0;       // rec 6: vehicle speed correction factor
  float PassTrigger = 0;     // rec 7: mph or throttle % that starts a pass
  float EcmType = 0;         // rec 8: 1 ECM 165, 2 ECM 730, 3 '93 LT1; 0 nothing stored
  float TempUnit = 0;        // rec 9: 1 Celsius, 0 Fahrenheit
  float SpeedUnit = 0;       // rec 10: 1 km/h, 0 mph
  float DatalogMode = 0;     // rec 11: 0 new file each log, 1 append single file
  float TpsZeroVolts = 0;    // rec 12: throttle sensor volts at closed throttle
  float TpsWotVolts = 0;     // rec 13: throttle sensor volts at wide-open throttle
  float DiskBufferSize = 0;  // rec 14: log records buffered before a disk write
  float VehicleWeight = 0;   // rec 15: lbs with driver
  float TriggerMethod = 0;   // rec 16: 1 minimum TPS %, 0 minimum speed
  float ComPort = 0;         // rec 17: serial port number 1-4

  bool operator==(const Settings&) const = default;
};

inline constexpr float EcmTypeCount = 3;
inline constexpr const char* kSettingsFileName = "DEFAULT.DAT";

inline constexpr std::size_t kSettingsRecordLength = 128;
inline constexpr std::size_t kSettingsRecordCount = 17;
// The longest LogFileName that fits record 1.
inline constexpr std::size_t kMaxLogFileNameLength = kSettingsRecordLength - 2;
// Where a file written from scratch ends: right after record 17's value.
inline constexpr std::size_t kSettingsFileEnd =
    (kSettingsRecordCount - 1) * kSettingsRecordLength + 4;

// Records 2 to 17, in record order.
inline constexpr float Settings::*kNumberRecords[kSettingsRecordCount - 1] = {
    &Settings::LogSize,        &Settings::EcmMode,       &Settings::BaudRate,
    &Settings::UpdateTime,     &Settings::VssFactor,     &Settings::PassTrigger,
    &Settings::EcmType,        &Settings::TempUnit,      &Settings::SpeedUnit,
    &Settings::DatalogMode,    &Settings::TpsZeroVolts,  &Settings::TpsWotVolts,
    &Settings::DiskBufferSize, &Settings::VehicleWeight, &Settings::TriggerMethod,
    &Settings::ComPort};

// The longest settings file read: far more than the seventeen records, whose other bytes
// are kept as they are, and far less than a stray large file.
inline constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

// Byte offset of record n (1 to 17).
constexpr std::size_t SettingsRecordOffset(std::size_t record) {
  return (record - 1) * kSettingsRecordLength;
}

// Reads the seventeen records from a file image. A length word above 126 reads as 126: the
// text never reaches past its own record.
Settings DecodeSettings(std::span<const std::uint8_t> file);

// Writes all seventeen values into `existing` and returns it, grown to at least
// kSettingsFileEnd bytes (new bytes are 0); all other bytes stay as they were. A LogFileName
// longer than 126 characters is not written: record 1 keeps its old bytes.
std::vector<std::uint8_t> EncodeSettings(const Settings& settings,
                                         std::vector<std::uint8_t> existing);

// Writes only record 1 into `existing` (grown to 2 + length bytes if shorter). A name
// longer than 126 characters is not written.
std::vector<std::uint8_t> EncodeLogFileName(const std::string& name,
                                            std::vector<std::uint8_t> existing);

bool LogFileNameFits(const std::string& name);

// Every field to its default; LogFileName is "GM", today's month and day and "01.csv".
void LoadDefaultSettings(Settings& settings, const os::Clock& clock);

// Outcome of reading or writing the settings file.
struct SettingsFileResult {
  os::FileResult file;                     // the file operation; message in words on failure
  bool file_was_missing = false;           // LoadSettings: there was no file, an empty one was made
  bool log_file_name_not_written = false;  // the name was longer than 126 characters

  bool ok() const { return file.ok && !log_file_name_not_written; }
  // What went wrong, in words; empty when ok().
  std::string Message() const;
};

// The settings file in `dir`; an empty `dir` means the current directory.
std::filesystem::path SettingsFilePath(const std::filesystem::path& dir);

// Reads the settings file of `dir`, creating an empty file when none exists. A missing file
// or missing records read as 0 and are no error. On an error the settings are left as they
// were and the result says what failed.
SettingsFileResult LoadSettings(Settings& settings, const std::filesystem::path& dir);

// Writes all seventeen settings over the file of `dir`, keeping every other byte of the
// existing file. An EcmType of 0 becomes 1 in memory before it is written, so 0 never reaches
// the file. The new content replaces the old file in one step: a failed save leaves the old
// file as it was.
SettingsFileResult SaveSettings(Settings& settings, const std::filesystem::path& dir);

// Rewrites record 1 alone with settings.LogFileName (the data log naming step); records 2 to
// 17 and all other bytes stay as they are.
SettingsFileResult SaveLogFileName(const Settings& settings, const std::filesystem::path& dir);

}  // namespace gmecm::config
