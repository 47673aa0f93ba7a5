/*
 * Keeps the colour scheme in a file of fixed records and loads it into the kit's two colour
 * tables. Reading and writing both ask ColourFilePath for the name and run under RunFileOperation,
 * which handles file errors. The encoder and decoder work on bytes in memory only. A failed read
 * leaves the table it was meant for unchanged.
 */
#include "uikit/colours.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "os/files.hpp"
#include "os/safe_file.hpp"
#include "uikit/console.hpp"
#include "uikit/func2.hpp"

namespace gmecm::uikit {
namespace {

// Changes A-Z only; other bytes stay as they are, whatever the locale.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Reads the colour file under the file error handler; false when it could not be read.
bool ReadColourFile(Kit& kit, ColourRoles& roles) {
  const std::filesystem::path path = ColourFilePath(kit);
  os::FileBytes data;
  // The handler gets only the result, while the bytes stay in data for decoding afterwards.
  RunFileOperation(kit, [&] {
    data = os::ReadFileBytes(path, kMaxColourFileBytes);
    return data.result;
  });
  if (!data.result.ok) return false;
  roles = DecodeColourFile(data.bytes);
  return true;
}

bool WriteColourFile(Kit& kit, const ColourRoles& roles) {
  const std::filesystem::path path = ColourFilePath(kit);
  const std::vector<std::uint8_t> bytes = EncodeColourFile(roles);
  // The program's own file, replaced without asking, never through a link or over a file of
  // another kind.
  return RunFileOperation(kit,
                          [&] {
                            return os::SaveFile(kit.work_dir, path.filename(),
                                                os::FileKind::kColours, bytes, os::Replace::kYes);
                          })
      .ok;
}

}  // namespace

// Role 3 with the value 7 puts 07 00 at offset 256, since two records of 128 bytes come before it.
// A value of -1 is stored as FF FF.
std::vector<std::uint8_t> EncodeColourFile(const ColourRoles& roles) {
  std::vector<std::uint8_t> bytes(kColourRecordLength * kColourRecordCount, 0);
  for (std::size_t i = 1; i <= kColourRecordCount; ++i) {
    const auto value = static_cast<std::uint16_t>(roles[i]);
    const std::size_t at = (i - 1) * kColourRecordLength;
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  return bytes;
}

ColourRoles DecodeColourFile(std::span<const std::uint8_t> bytes) {
  ColourRoles roles = kDefaultColours;
  for (std::size_t i = 1; i <= kColourRecordCount; ++i) {
    const std::size_t at = (i - 1) * kColourRecordLength;
    // Both bytes of a value must be there. A file of 300 bytes gives roles 1-3, and role 4, which
    // would start at offset 384, keeps its default.
    if (at + 2 > bytes.size()) break;
    // The value is joined as unsigned and then cast to signed, so FF FF comes back as -1.
    const auto value = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    roles[i] = static_cast<std::int16_t>(value);
  }
  return roles;
}

std::filesystem::path ColourFilePath(const Kit& kit) {
  const std::string wanted = Lower(kColourFileName);
  std::vector<std::string> found;
  std::error_code error;
  // The error code forms do not throw for a folder that cannot be listed; the search ends with
  // what was found so far.
  for (std::filesystem::directory_iterator it(kit.work_dir, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (Lower(name) == wanted) found.push_back(name);
  }
  if (found.empty() || std::ranges::find(found, kColourFileName) != found.end()) {
    return kit.work_dir / kColourFileName;
  }
  // The smallest name is taken because the order of a directory listing is not fixed.
  return kit.work_dir / *std::ranges::min_element(found);
}

void LoadColours(Kit& kit, ColourRoles& ColourTable) {
  const std::filesystem::path path = ColourFilePath(kit);
  kit.MessageText.clear();
  RunFileOperation(kit, [&] { return os::FileLength(path).result; });
  ColourRoles table = kDefaultColours;
  // FileMissing takes only the kit, so it is asked right after the length query, before another
  // file operation runs.
  if (FileMissing(kit)) WriteColourFile(kit, table);
  // One read for both tables: a file that cannot be read gives one fault box, not two.
  const bool read = ReadColourFile(kit, table);
  // After a failed read, table still holds the built-in scheme and both ColourTables get it, while
  // KitColours keeps its old values.
  ColourTable = table;
  kit.ColourTable = table;
  if (read) kit.KitColours = table;
  SetColour(kit, ColoursOf(kit.KitColours, pair::kText));
}

void LoadColours(Kit& kit) {
  LoadColours(kit, kit.ColourTable);
}

bool LoadKitColours(Kit& kit) {
  const bool read = ReadColourFile(kit, kit.KitColours);
  // The colours are set even after a failed read, from the table as it stood.
  SetColour(kit, ColoursOf(kit.KitColours, pair::kText));
  return read;
}

bool SaveKitColours(Kit& kit) {
  return WriteColourFile(kit, kit.KitColours);
}

}  // namespace gmecm::uikit
