/*
 * Resolves a typed log name to an existing regular file, trying the exact name first and then
 * scanning its folder for a single match that ignores case.
 */
#include "plotter/log_file.hpp"

#include <string>
#include <system_error>

#include "uikit/text.hpp"

namespace gmecm::plotter {
namespace {

bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::optional<std::filesystem::path> FindLogFile(const std::filesystem::path& dir,
                                                 std::string_view name) {
  if (name.empty()) return std::nullopt;
  // Joining with an absolute name drops the folder in front.
  const std::filesystem::path typed = dir / std::filesystem::path(name);
  if (IsFile(typed)) return typed;
  // The name ignoring case: both in upper case.
  const std::string wanted = uikit::UpperCase(typed.filename().string());
  std::optional<std::filesystem::path> found;
  std::error_code error;
  // Only the last part of the name is matched ignoring case; folders in it must be typed exactly.
  std::filesystem::directory_iterator entries(typed.parent_path(), error);
  if (error) return std::nullopt;  // no such folder: no such file
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) return std::nullopt;
    const std::filesystem::path& path = entries->path();
    if (uikit::UpperCase(path.filename().string()) != wanted || !IsFile(path)) continue;
    if (found) return std::nullopt;  // more than one: none is the one
    found = path;
  }
  // A failed increment also ends the loop, so this check catches a scan that broke off and might
  // have missed a second match.
  if (error) return std::nullopt;
  return found;
}

}  // namespace gmecm::plotter
