#pragma once
// A small text file that grows by whole lines and may be deleted at any time: the pass
// log. Every append opens, writes and syncs the file, so nothing is held open between
// saves and a killed program never leaves half a line behind.

#include <filesystem>
#include <string_view>

#include "os/file_kind.hpp"
#include "os/files.hpp"

namespace gmecm::os {

// Appends `text` to the file, creating it new when missing; an existing one must be a
// regular file of `kind` (or empty), never reached through a symbolic link
// (os::OpenForAppend). When the file is empty before the call, `header` goes in
// front of the text. Header and text reach the kernel in one write and are synced to the
// disk; when the disk refuses any of it (or the sync fails), the file is cut back to the
// length it had, so that a retry never doubles a line.
FileResult AppendToFile(const std::filesystem::path& path, FileKind kind, std::string_view text,
                        std::string_view header = {});

// Deletes the file. A missing file gives a result of kind kNotFound.
FileResult RemoveFile(const std::filesystem::path& path);

}  // namespace gmecm::os
