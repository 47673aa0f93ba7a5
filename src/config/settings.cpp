/*
 * Converts settings to and from the bytes of their fixed-offset file, and does the disk work
 * around that. Decoding and encoding work on byte images in memory; only the load and save
 * functions near the end touch the disk. A save reads the current file, overlays the new values on
 * that image and writes the whole image back, so bytes outside the values survive. Reads past the
 * end give 0 and writes grow the image, so a short file needs no special case.
 */
#include "config/settings.hpp"

#include <algorithm>
#include <bit>

#include "os/safe_file.hpp"

namespace gmecm::config {
namespace {

// The byte at `offset`, or 0 where the file does not reach.
std::uint8_t ByteAt(std::span<const std::uint8_t> file, std::size_t offset) {
  return offset < file.size() ? file[offset] : 0;
}

void GrowTo(std::vector<std::uint8_t>& file, std::size_t length) {
  if (file.size() < length) file.resize(length, 0);
}

float ReadNumber(std::span<const std::uint8_t> file, std::size_t offset) {
  std::uint32_t bits = 0;
  // The lowest byte comes first whatever the host's byte order: 00 00 80 3F builds 0x3F800000,
  // which is 1.0f.
  for (std::size_t i = 0; i < 4; ++i) bits |= std::uint32_t{ByteAt(file, offset + i)} << (8 * i);
  return std::bit_cast<float>(bits);
}

void WriteNumber(std::vector<std::uint8_t>& file, std::size_t offset, float value) {
  // Growing first keeps the indexed writes below in range: record 17 starts at byte 2048, so it
  // needs 2052 bytes.
  GrowTo(file, offset + 4);
  const auto bits = std::bit_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < 4; ++i) file[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::string ReadText(std::span<const std::uint8_t> file, std::size_t offset) {
  const std::size_t stored = ByteAt(file, offset) | std::size_t{ByteAt(file, offset + 1)} << 8;
  // A stored length of 200 is cut to 126, so the last character read is byte 127 of the record,
  // just before record 2.
  const std::size_t length = std::min(stored, kMaxLogFileNameLength);
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i)
    text[i] = static_cast<char>(ByteAt(file, offset + 2 + i));
  return text;
}

// The caller must check LogFileNameFits first, or the text would run into the next record. When a
// shorter name replaces a longer one, the old tail stays in the record, beyond the new length.
void WriteText(std::vector<std::uint8_t>& file, std::size_t offset, const std::string& text) {
  GrowTo(file, offset + 2 + text.size());
  file[offset] = static_cast<std::uint8_t>(text.size() & 0xFF);
  file[offset + 1] = static_cast<std::uint8_t>(text.size() >> 8);
  std::copy(text.begin(), text.end(), file.begin() + static_cast<std::ptrdiff_t>(offset + 2));
}

// The file as it is now, or empty when there is none yet.
os::FileBytes ReadExisting(const std::filesystem::path& path) {
  os::FileBytes existing = os::ReadFileBytes(path, kMaxSettingsFileBytes);
  // A first save starts from an empty image. The callers test result.ok next, so a default
  // FileBytes has to count as success.
  if (existing.result.NotFound()) existing = {};
  return existing;
}

// DEFAULT.DAT replaced whole through the one way to write a file: the program's own file,
// replaced without asking, but never through a link or over a file of another kind.
os::FileResult WriteSettingsFile(const std::filesystem::path& dir,
                                 std::span<const std::uint8_t> bytes) {
  return os::SaveFile(dir, kSettingsFileName, os::FileKind::kSettings, bytes, os::Replace::kYes);
}

}  // namespace

bool LogFileNameFits(const std::string& name) {
  return name.size() <= kMaxLogFileNameLength;
}

// Entry 0 of kNumberRecords is record 2, hence i + 2 below: i = 6 is EcmType in record 8, at byte
// 896.
Settings DecodeSettings(std::span<const std::uint8_t> file) {
  Settings s;
  s.LogFileName = ReadText(file, SettingsRecordOffset(1));
  for (std::size_t i = 0; i < std::size(kNumberRecords); ++i)
    s.*kNumberRecords[i] = ReadNumber(file, SettingsRecordOffset(i + 2));
  return s;
}

std::vector<std::uint8_t> EncodeLogFileName(const std::string& name,
                                            std::vector<std::uint8_t> existing) {
  if (LogFileNameFits(name)) WriteText(existing, SettingsRecordOffset(1), name);
  return existing;
}

std::vector<std::uint8_t> EncodeSettings(const Settings& settings,
                                         std::vector<std::uint8_t> existing) {
  existing = EncodeLogFileName(settings.LogFileName, std::move(existing));
  for (std::size_t i = 0; i < std::size(kNumberRecords); ++i)
    WriteNumber(existing, SettingsRecordOffset(i + 2), settings.*kNumberRecords[i]);
  return existing;
}

void LoadDefaultSettings(Settings& settings, const os::Clock& clock) {
  const std::string date = os::DateText(clock);  // mm-dd-yyyy
  // The date 12-21-2024 gives GM122101.csv: two characters at 0 for the month and two at 3 for the
  // day, skipping the dash.
  settings.LogFileName = "GM" + date.substr(0, 2) + date.substr(3, 2) + "01.csv";
  settings.LogSize = 0;
  settings.EcmMode = 1;
  settings.BaudRate = 8192;
  settings.UpdateTime = 0.25f;
  settings.VssFactor = 1.0f;
  settings.PassTrigger = 5;
  settings.EcmType = 1;
  settings.TempUnit = 0;
  settings.SpeedUnit = 0;
  settings.DatalogMode = 0;
  settings.TpsZeroVolts = 0.54f;
  settings.TpsWotVolts = 4.5f;
  settings.DiskBufferSize = 1;
  settings.VehicleWeight = 3500;
  settings.TriggerMethod = 0;
  settings.ComPort = 1;
}

std::string SettingsFileResult::Message() const {
  // The file error wins, since SaveSettings can report both problems at once.
  if (!file.ok) return file.message;
  if (log_file_name_not_written)
    return "The data log name is longer than " + std::to_string(kMaxLogFileNameLength) +
           " characters and was not stored in " + kSettingsFileName + ".";
  return {};
}

std::filesystem::path SettingsFilePath(const std::filesystem::path& dir) {
  return dir.empty() ? std::filesystem::path(kSettingsFileName) : dir / kSettingsFileName;
}

SettingsFileResult LoadSettings(Settings& settings, const std::filesystem::path& dir) {
  const std::filesystem::path path = SettingsFilePath(dir);
  SettingsFileResult r;
  os::FileBytes file = os::ReadFileBytes(path, kMaxSettingsFileBytes);
  if (file.result.NotFound()) {
    r.file_was_missing = true;
    r.file = os::CreateEmptyFile(path);
    if (!r.file.ok) return r;
    // The new empty file is decoded like any other, so the caller gets zeros and an empty name.
    file = {};
  } else if (!file.result.ok) {
    r.file = file.result;
    return r;
  }
  settings = DecodeSettings(file.bytes);
  return r;
}

SettingsFileResult SaveSettings(Settings& settings, const std::filesystem::path& dir) {
  const std::filesystem::path path = SettingsFilePath(dir);
  SettingsFileResult r;
  const os::FileBytes existing = ReadExisting(path);
  if (!existing.result.ok) {
    r.file = existing.result;
    return r;
  }
  // This comes after the read, so a failed read leaves the caller's settings alone; a failed write
  // does not undo it.
  if (settings.EcmType == 0) settings.EcmType = 1;
  // An overlong name does not stop the save: the sixteen numbers are still written.
  r.log_file_name_not_written = !LogFileNameFits(settings.LogFileName);
  r.file = WriteSettingsFile(dir, EncodeSettings(settings, existing.bytes));
  return r;
}

SettingsFileResult SaveLogFileName(const Settings& settings, const std::filesystem::path& dir) {
  SettingsFileResult r;
  if (!LogFileNameFits(settings.LogFileName)) {
    r.log_file_name_not_written = true;
    return r;
  }
  const std::filesystem::path path = SettingsFilePath(dir);
  const os::FileBytes existing = ReadExisting(path);
  if (!existing.result.ok) {
    r.file = existing.result;
    return r;
  }
  r.file = WriteSettingsFile(dir, EncodeLogFileName(settings.LogFileName, existing.bytes));
  return r;
}

}  // namespace gmecm::config
