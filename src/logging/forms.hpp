#pragma once
// Form files: the per-ECM text file that names the 63 raw bytes, labels every value of the
// ValueTable, lists the status bytes shown and logged bit by bit (with a name for every bit)
// and gives the picture of each computed value. The program holds none of these texts.
//
// File format: a stream of items separated by commas or line ends (CR LF; a lone LF or CR
// is taken too). Spaces before an item are skipped, and so are line ends, so blank lines do
// not count. A text item that starts with a double quote runs to the next double quote and
// may hold commas and leading spaces; an unquoted text item runs to the next comma or line
// end. A number item ends at a space, comma or line end. Three sections, in this order:
//   1. 63 raw byte entries, in any order: byte number (1-63), name, description.
//   2. One entry per status byte (the ECM profile's StatusByteCount), in display and log order:
//      the raw byte number (1-63) that holds the flags, then the names of bit 0 (value 1)
//      to bit 7 (value 128).
//   3. 25 computed value entries, for values 64 to 88 in order: label, picture.
// Anything after the last entry is ignored.

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/bit_table.hpp"
#include "decode/ecm_profile.hpp"
#include "decode/value_table.hpp"

namespace gmecm::logging {

// A form file lists at most as many status bytes as the bit table has columns, each with a
// name for every bit.
inline constexpr int kMaxStatusBytes = decode::kStatusByteColumns;
inline constexpr int kBitsPerStatusByte = decode::kBitRows;

using EcmType = decode::EcmType;

// The tables a form file fills. Indexes are the program's own: slot 0 is unused everywhere.
struct FormTables {
  // 1..63: name of each raw byte (a Full log's column name).
  std::array<std::string, decode::kValueCount + 1> RawByteNames;
  // 1..63: description of the raw byte; 64..88: label of the computed value.
  std::array<std::string, decode::kValueCount + 1> ValueLabels;
  // 1..25: picture of computed value 63 + index.
  std::array<std::string, decode::kComputedValueCount + 1> ValuePictures;
  // 1..20: the raw byte (1..63) that carries status byte k; 0 while unset.
  std::array<int, kMaxStatusBytes + 1> StatusBytes{};
  // [k][b]: name of bit b (0..7, bit 0 = value 1) of status byte k (1..20).
  std::array<std::array<std::string, kBitsPerStatusByte>, kMaxStatusBytes + 1> BitNames;
  // How many status bytes the last form file read gave (16, 20 or 19).
  int StatusByteCount = 0;
};

// What reading a form file found. Problems are sentences for the user, in file order.
struct FormFileReport {
  std::filesystem::path path;         // the file read; empty when none was found
  bool complete = false;              // all three sections were read to their last item
  std::vector<std::string> problems;  // empty for a clean file
  bool ok() const { return complete && problems.empty(); }
};

// Reads the three sections from `contents` into `tables`, with `status_byte_count` status
// bytes (cut to 1..20). Tables are filled in place, entry by entry: whatever the file does
// not reach keeps its previous content, and status entries past the count are not touched.
// A byte number outside 1-63 in section 1 is reported and that entry is not stored; one
// outside 1-63 in section 2 is reported and leaves the entry unset (0). `file_name` only
// words the problems. Never writes outside the tables.
FormFileReport ParseFormFile(std::string_view contents, int status_byte_count, FormTables& tables,
                             std::string_view file_name = "form file");

// The folders searched for a form file, in order: `work_dir` (the current directory, where
// a user's own copy wins), ../share/gmecm beside the program's own folder (the installed
// tree, wherever it was put), the data folder the build was configured for, and the source
// tree's forms/ folder (so a build tree runs); each folder once.
std::vector<std::filesystem::path> FormSearchDirs(const std::filesystem::path& work_dir = ".");

// The longest form file read (the shipped ones are under 10 kB).
inline constexpr std::size_t kMaxFormFileBytes = 1024 * 1024;

// The first `dirs` entry holding something called `name`: a regular file, or a folder, pipe
// or device that the read then refuses in words (it does not hide behind a later folder's
// file).
std::optional<std::filesystem::path> FindFormFile(std::string_view name,
                                                  const std::vector<std::filesystem::path>& dirs);

// Finds and reads the form file of the ECM profile `ecm` into `tables` (with its status
// byte count). Without a profile (nullptr), or with a missing or unreadable file, the tables
// are left as they were and the report says why.
FormFileReport LoadFormFile(const decode::EcmProfile* ecm,
                            const std::vector<std::filesystem::path>& dirs, FormTables& tables);

// Appends the unit texts to the labels the profile's rule names, as the settings ask: "F"
// or "C" (temp_unit 0 or not) to the temperatures (69 and 70, and 79 on the ECM 730), "MPH"
// or "Km/Hr" (speed_unit 0 or not) to the vehicle speed (67). Call once after each read of
// the file; the suffix is not idempotent.
void AppendUnitSuffixes(FormTables& tables, const decode::EcmProfile& ecm, int temp_unit,
                        int speed_unit);

}  // namespace gmecm::logging
