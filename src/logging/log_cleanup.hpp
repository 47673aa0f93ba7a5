#pragma once
// Room on a small card: the oldest of the program's own data logs in the folder are deleted
// until SIZE bytes are free (`gmecm log --keep-free SIZE`). Only names the program writes
// its logs under (GMmmddnn.csv, regular files) are touched, never the open log, never any
// other file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gmecm::logging {

// Whether `name` is a data log's name as the program writes it: "GM", six digits, ".csv".
bool IsOwnLogName(const std::string& name);

// The program's own logs in `dir` but `open_log` (a file name in `dir`, or empty), oldest
// first (by their last change, then by name).
std::vector<std::filesystem::path> OwnLogsOldestFirst(const std::filesystem::path& dir,
                                                      const std::string& open_log);

// What KeepFree did: the logs it deleted (names), what could not be deleted, in words.
struct CleanupReport {
  std::vector<std::string> deleted;
  std::string problem;
  bool made_room() const { return !deleted.empty(); }
};

// Deletes the oldest of the program's own logs in `dir` but `open_log`, one by one, until
// `keep_free` bytes are free on its file system (or none is left to delete).
CleanupReport KeepFree(const std::filesystem::path& dir, std::int64_t keep_free,
                       const std::string& open_log);

// The words for what a clean-up did ("GM010101.csv and GM010102.csv deleted to keep 50M
// free."); empty when it did nothing.
std::string CleanupWords(const CleanupReport& report, const std::string& keep_free_text);

// "50M", "1.5G", "800K", "4096": bytes (K, M and G are 1024, 1024^2 and 1024^3); nothing for
// anything else, nothing negative.
std::optional<std::int64_t> ParseSize(const std::string& text);

}  // namespace gmecm::logging
