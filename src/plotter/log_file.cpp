/*
 * Resolves a typed log name to an existing regular file, trying the exact path first and then
 * scanning its folder without regard to ASCII case. An exact match wins even if other spellings
 * exist.
 */
#include "plotter/log_file.hpp"

#include <string>
#include <system_error>

namespace gmecm::plotter {
namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The error_code overload makes a failed lookup count as "not a file" instead of throwing.
bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::optional<std::filesystem::path> FindLogFile(const std::filesystem::path& dir,
                                                 std::string_view name) {
  if (name.empty()) return std::nullopt;
  // An absolute name replaces dir here, so the scan below uses the folder of the joined path.
  const std::filesystem::path typed = dir / std::filesystem::path(name);
  if (IsFile(typed)) return typed;
  const std::string wanted = typed.filename().string();
  std::optional<std::filesystem::path> found;
  std::error_code error;
  std::filesystem::directory_iterator entries(typed.parent_path(), error);
  if (error) return std::nullopt;  // no such folder: no such file
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) return std::nullopt;
    const std::filesystem::path& path = entries->path();
    if (!SameIgnoringCase(path.filename().string(), wanted) || !IsFile(path)) continue;
    if (found) return std::nullopt;  // more than one: none is the one
    found = path;
  }
  // A failed increment leaves the iterator at the end, so the loop stops and the error is caught
  // here.
  if (error) return std::nullopt;
  return found;
}

}  // namespace gmecm::plotter
