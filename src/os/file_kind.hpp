#pragma once
// What kind of the program's files a file is, told from its name and its first bytes, so
// that no writer puts one kind of file where another is: a layout saved over a data log,
// a dump over DEFAULT.DAT, an export over the settings. Names are compared ignoring case.
//
//   data log      a file that starts with a data log's first line ("Date :mm-dd-yyyy
//                 Time :", whatever its name), or a GMmmddnn.csv
//   settings      DEFAULT.DAT            colours      KLEUR.TAB
//   form file     165form.dat, 730form.dat, LT1form.dat
//   pass log      passes.csv, or a file that starts with its header "Save Date/Time,"
//   plot layout   *.plt                  picture      *.png, or a PNG file's signature
//   export        a file that starts with gmecm export's header ("Time," or "Run,Time,"),
//                 or its MSL copy's ("\"gmecm export")
//   marks         GMmmddnn.marks, or a file that starts with "Marks of ": the marks of a log
//   screen print  a file that starts with the print's condensed-type character 15
//   other         anything else: a memory dump, the user's own files
//
// The two signatures a user's file never has by chance (the data log's first line, the
// PNG signature) count before the name; then the name; then the other beginnings. An
// empty file of no kind by its name is kEmpty: it holds nothing to lose.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "os/files.hpp"

namespace gmecm::os {

enum class FileKind {
  kDataLog,
  kSettings,
  kColours,
  kFormFile,
  kPassLog,
  kPlotLayout,
  kPicture,
  kExport,
  kCellTable,
  kMarks,
  kScreenPrint,
  kOther,
  kEmpty,
};

// How many of a file's first bytes KindOfFile looks at.
inline constexpr std::size_t kKindBytes = 32;

// The kind of a file named `name` (its last part is looked at) that begins with `head`
// (its first bytes, at most kKindBytes are needed); `size` is the file's length.
FileKind KindOfFile(std::string_view name, std::string_view head, std::int64_t size);

// "a data log", "the settings file", ... for the words that refuse a name.
std::string_view KindText(FileKind kind);

// True when `name`'s extension is `extension` (".plt"), letters in any case.
bool HasExtension(std::string_view name, std::string_view extension);

// The kind of the regular file at `path`, its first bytes read without following a symbolic
// link and without waiting; the result says why when it is not a regular file that can be
// read (kind is then meaningless).
struct KindFound {
  FileResult result;
  FileKind kind = FileKind::kOther;
};
KindFound KindOfFileAt(const std::filesystem::path& path);

}  // namespace gmecm::os
