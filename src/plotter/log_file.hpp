#pragma once
// Which file a data log name typed at the plotter's prompt stands for. The program writes
// its logs as "GMmmddnn.csv"; users type names in any case, and on Linux the case matters.

#include <filesystem>
#include <optional>
#include <string_view>

namespace gmecm::plotter {

// The file `name` (relative to `dir`, or absolute) when it is there as typed; else the one
// file in its folder whose name matches it ignoring the case of ASCII letters; else nothing
// (no such file, or several that differ only in case), which the caller reports as a file
// that was not found.
std::optional<std::filesystem::path> FindLogFile(const std::filesystem::path& dir,
                                                 std::string_view name);

}  // namespace gmecm::plotter
