/*
 * Tells what a file is from its first bytes, its name and its size. KindOfFileAt opens a path,
 * accepts regular files only, reads the head and passes it to KindOfFile, which does no input or
 * output itself. There the first match wins, so the order of the tests matters: the heads of data
 * logs and PNG pictures, then names and extensions, then the other heads, and the size last.
 * KindText gives the words for the result.
 */
#include "os/file_kind.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/posix_io.hpp"

namespace gmecm::os {
namespace {

// Folds ASCII letters only, so the outcome does not depend on the locale.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// GMmmddnn.csv: "GM", six digits, ".csv".
bool IsDataLogName(std::string_view name) {
  // The length is tested first: substr(8) throws on a name shorter than 8, and the digit loop
  // needs places 2 to 7.
  if (name.size() != 12 || !SameIgnoringCase(name.substr(0, 2), "GM") ||
      !SameIgnoringCase(name.substr(8), ".csv"))
    return false;
  for (std::size_t i = 2; i < 8; ++i)
    if (!IsDigit(name[i])) return false;
  return true;
}

// GMmmddnn.marks: "GM", six digits, ".marks".
bool IsMarksName(std::string_view name) {
  if (name.size() != 14 || !SameIgnoringCase(name.substr(0, 2), "GM") ||
      !SameIgnoringCase(name.substr(8), ".marks"))
    return false;
  for (std::size_t i = 2; i < 8; ++i)
    if (!IsDigit(name[i])) return false;
  return true;
}

// "Date :mm-dd-yyyy Time :": the data log's first line as the program writes it.
bool StartsLikeADataLog(std::string_view head) {
  // "Date :" and a ten-character date fill places 0 to 15, so " Time :" sits at 16 and ends at 23.
  // The size test must precede substr, which throws when the head is shorter than 16. The date's
  // own characters are not checked.
  return head.starts_with("Date :") && head.size() >= 23 && head.substr(16, 7) == " Time :";
}

bool StartsLikeAPng(std::string_view head) {
  return head.starts_with("\x89PNG\r\n\x1a\n");
}

}  // namespace

bool HasExtension(std::string_view name, std::string_view extension) {
  // The name must be longer than the extension, so a file called just ".plt" does not count. The
  // extension is passed with its dot.
  return name.size() > extension.size() &&
         SameIgnoringCase(name.substr(name.size() - extension.size()), extension);
}

FileKind KindOfFile(std::string_view name, std::string_view head, std::int64_t size) {
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  // These two heads outrank any name: a data log renamed to passes.csv is still a data log.
  if (StartsLikeADataLog(head)) return FileKind::kDataLog;
  if (StartsLikeAPng(head)) return FileKind::kPicture;
  if (IsDataLogName(name)) return FileKind::kDataLog;
  if (SameIgnoringCase(name, "DEFAULT.DAT")) return FileKind::kSettings;
  if (SameIgnoringCase(name, "KLEUR.TAB")) return FileKind::kColours;
  for (std::string_view form : {"165form.dat", "730form.dat", "LT1form.dat"})
    if (SameIgnoringCase(name, form)) return FileKind::kFormFile;
  if (SameIgnoringCase(name, "passes.csv")) return FileKind::kPassLog;
  if (IsMarksName(name)) return FileKind::kMarks;
  if (HasExtension(name, ".plt")) return FileKind::kPlotLayout;
  if (HasExtension(name, ".png")) return FileKind::kPicture;
  // Reached only when no name matched, so a renamed pass log, export, marks file or cell table can
  // still be known by its first words.
  if (head.starts_with("Save Date/Time,")) return FileKind::kPassLog;
  if (head.starts_with("Time,") || head.starts_with("Run,Time,") ||
      head.starts_with("\"gmecm export"))
    return FileKind::kExport;
  if (head.starts_with("Marks of ")) return FileKind::kMarks;
  for (std::string_view cells : {"Cell,Samples,", "RPM,Load,Samples,", "Bank,Cell,", "Bank,RPM,"})
    if (head.starts_with(cells)) return FileKind::kCellTable;
  if (head.starts_with("\x0f")) return FileKind::kScreenPrint;
  // An empty file counts as empty only here; one named passes.csv has already been returned as the
  // pass log.
  return size == 0 ? FileKind::kEmpty : FileKind::kOther;
}

std::string_view KindText(FileKind kind) {
  switch (kind) {
    case FileKind::kDataLog:
      return "a data log";
    case FileKind::kSettings:
      return "the settings file";
    case FileKind::kColours:
      return "the colour file";
    case FileKind::kFormFile:
      return "a form file";
    case FileKind::kPassLog:
      return "the pass log";
    case FileKind::kPlotLayout:
      return "a plot layout";
    case FileKind::kPicture:
      return "a picture";
    case FileKind::kExport:
      return "an export of a data log";
    case FileKind::kCellTable:
      return "a fuel-trim cell table";
    case FileKind::kMarks:
      return "the marks of a data log";
    case FileKind::kScreenPrint:
      return "a screen print";
    case FileKind::kEmpty:
      return "an empty file";
    case FileKind::kOther:
      break;
  }
  return "a file the program did not write";
}

KindFound KindOfFileAt(const std::filesystem::path& path) {
  KindFound found;
  // O_NOFOLLOW refuses a path whose last part is a symbolic link, O_NONBLOCK keeps the open from
  // waiting on a pipe without a writer, and O_NOCTTY keeps a terminal from becoming the
  // controlling one.
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    found.result = Failure(errno, "Cannot read", path);
    return found;
  }
  struct stat st {};
  char head[kKindBytes];
  ssize_t got = 0;
  int error = ::fstat(fd, &st) != 0 ? errno : 0;
  // Anything but a regular file is turned down before the read, as the loop below runs only while
  // there is no error.
  if (error == 0 && !S_ISREG(st.st_mode)) error = EINVAL;
  while (error == 0) {
    // A read cut off by a signal is tried again, and any other failure ends the loop through
    // error. Leaving without an error means got is 0 or more, which the cast to size_t below
    // relies on.
    got = ::read(fd, head, sizeof head);
    if (got >= 0) break;
    if (errno != EINTR) error = errno;
  }
  ::close(fd);
  // The error was kept in its own variable because close may change errno.
  if (error != 0) {
    found.result = Failure(error, "Cannot read", path);
    return found;
  }
  found.kind =
      KindOfFile(path.filename().string(), std::string_view(head, static_cast<std::size_t>(got)),
                 static_cast<std::int64_t>(st.st_size));
  return found;
}

}  // namespace gmecm::os
