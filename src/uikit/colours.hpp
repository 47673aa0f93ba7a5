#pragma once
// The colour scheme's file "KLEUR.TAB": 15 records of 128 bytes, record i holding the
// colour of role i as a little-endian signed 16-bit number in its first two bytes, the
// rest zero. The file is read at start-up into ColourTable and KitColours, created with
// the built-in scheme when it is missing, and rewritten by the colour editor.
//
// The name is spelled "KLEUR.TAB" and "kleur.tab" in different places; both reach one
// file: whichever case variant of the name exists in the folder is used ("KLEUR.TAB"
// first when several do), and a new file is named "KLEUR.TAB".

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "uikit/kit.hpp"

namespace gmecm::uikit {

inline constexpr const char* kColourFileName = "KLEUR.TAB";
inline constexpr std::size_t kColourRecordLength = 128;
inline constexpr std::size_t kColourRecordCount = 15;
// The longest colour file read: far more than its fifteen records.
inline constexpr std::size_t kMaxColourFileBytes = 64 * 1024;

// The file's bytes for roles 1-15.
std::vector<std::uint8_t> EncodeColourFile(const ColourRoles& roles);
// Roles 1-15 from the file's bytes; bytes past the 15th record are ignored, and a record
// the file does not hold keeps the built-in colour of its role.
ColourRoles DecodeColourFile(std::span<const std::uint8_t> bytes);

// The colour file in kit.work_dir, spelled as described above.
std::filesystem::path ColourFilePath(const Kit& kit);

// At start-up: learns whether the file exists (the "File not found !" box when it does
// not), creates it with the built-in scheme when it was missing, reads it into
// `ColourTable` and kit.ColourTable, then runs LoadKitColours. File errors go through the
// file error handler; whatever cannot be read leaves the built-in scheme in place.
void LoadColours(Kit& kit, ColourRoles& ColourTable);
void LoadColours(Kit& kit);  // into kit.ColourTable only

// Reads the file into kit.KitColours (kept as they were when it cannot be read) and sets
// J on A as the colours. True when the file was read.
bool LoadKitColours(Kit& kit);
// Writes kit.KitColours to the file. True when it was written.
bool SaveKitColours(Kit& kit);

}  // namespace gmecm::uikit
