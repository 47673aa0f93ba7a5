/*
 * Finds a form file on disk and turns its item stream into the entries of a FormTables, collecting
 * a worded sentence for each problem met. LoadFormFile picks the path and reads the bytes, then
 * ParseFormFile runs three section readers over one shared FormReader, so each section starts at
 * the item where the one before it stopped. A bad value is reported and reading goes on; the file
 * ending early is what makes a section reader return false and stops the rest. Unit suffixes are a
 * separate step on the filled labels, to be run after a read.
 */
#include "logging/forms.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "logging/items.hpp"
#include "os/executable.hpp"
#include "os/files.hpp"
#include "util/one_based.hpp"
#include "util/printable.hpp"
#include "version.hpp"

namespace gmecm::logging {
namespace {

// The cut is made on the raw text before it is made printable, so a long item cannot flood a
// message: 31 characters show as the first 30 and "...".
std::string Quoted(std::string_view text) {
  constexpr std::size_t kShown = 30;
  std::string shown = util::Printable(text.substr(0, kShown));
  if (text.size() > kShown) shown += "...";
  return "\"" + shown + "\"";
}

// Reads the items of one file and words what goes wrong with them.
class FormReader {
 public:
  FormReader(std::string_view contents, std::string_view file_name, FormFileReport& report)
      : items_(contents), file_(file_name), report_(report) {}

  // The next text item; nothing (and the early end reported) when the file ends first.
  std::optional<std::string> Text(const std::string& expected) {
    std::optional<Item> item = items_.ReadText();
    if (!item) return Ended(expected);
    last_line_ = item->line;
    // Neither quoting fault stops the reading: the text is reported and still returned, so the
    // items after it keep their places.
    if (item->unclosed) {
      Problem(item->line, "the quote before " + Quoted(item->text) + " is not closed");
    } else if (item->tail_ignored) {
      Problem(item->line, "text after the closing quote of " + Quoted(item->text) + " is ignored");
    }
    return std::move(item->text);
  }

  // The next item as a byte number 1-63: 0 when it is another number or no number (both
  // reported), nothing when the file ends first.
  std::optional<int> ByteNumber(const std::string& expected, const std::string& consequence) {
    std::optional<Item> item = items_.ReadNumber();
    if (!item) {
      Ended(expected);
      return std::nullopt;
    }
    last_line_ = item->line;
    const std::optional<double> value = DecimalValue(item->text);
    if (!value) {
      Problem(item->line,
              "expected " + expected + ", found " + Quoted(item->text) + "; " + consequence);
      return 0;
    }
    // Rounds to the nearest whole number before the range check, with halves going to the even
    // neighbour in the default rounding mode: 63.4 is taken as 63, while 0.5 becomes 0 and is
    // refused.
    const double whole = std::nearbyint(*value);
    // The check must come before the cast to int, since converting a double that int cannot hold
    // is undefined. Written as a negated "inside" test, it also refuses a NaN.
    if (!(whole >= 1 && whole <= decode::kRawByteCount)) {
      Problem(item->line,
              "byte number " + util::Printable(item->text) + " is outside 1-63; " + consequence);
      return 0;
    }
    return static_cast<int>(whole);
  }

  // The line of the last item read.
  int line() const { return last_line_; }

  void Problem(int line, const std::string& what) {
    report_.problems.push_back(std::string(file_) + " line " + std::to_string(line) + ": " + what +
                               ".");
  }
  // For findings about the file as a whole; `what` continues a sentence that starts with the file
  // name and also gets its full stop here.
  void Note(const std::string& what) {
    report_.problems.push_back(std::string(file_) + " " + what + ".");
  }

 private:
  // Returns nullopt_t so that a caller giving back any kind of optional can return the result
  // directly. The end is reported once per reader, however many reads run into it.
  std::nullopt_t Ended(const std::string& expected) {
    if (!ended_) {
      ended_ = true;
      Note((last_line_ == 0 ? std::string("is empty")
                            : "ends early after line " + std::to_string(last_line_)) +
           ": expected " + expected);
    }
    return std::nullopt;
  }

  ItemReader items_;
  // A view, not a copy: the caller's file name has to outlive the reader, as does the report
  // referred to below.
  std::string_view file_;
  FormFileReport& report_;
  int last_line_ = 0;
  bool ended_ = false;
};

// Words a list for a sentence: {3, 7, 12} becomes "3, 7 and 12", a single byte stands alone, and
// an empty list gives an empty text.
std::string ByteList(const std::vector<int>& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += i + 1 == bytes.size() ? " and " : ", ";
    text += std::to_string(bytes[i]);
  }
  return text;
}

// A comma in a name, label or bit name would split its column of the data log's header:
// it is read as a semicolon, and said so.
std::string WithoutCommas(FormReader& in, int line, std::string text, const std::string& what) {
  // The line is passed in because the reader may already have moved on to a later item. The
  // message quotes the text after the change: "Air, intake" is reported as read as "Air; intake".
  if (text.find(',') == std::string::npos) return text;
  std::replace(text.begin(), text.end(), ',', ';');
  in.Problem(line, what + " holds a comma, which would split its data log column; it is read as " +
                       Quoted(text));
  return text;
}

// Reads a fixed number of entries rather than stopping at some marker, so a repeated byte number
// uses up an entry and leaves another byte without one. Returns false only when the file ends
// early; the entries stored until then stay in the tables.
bool ReadRawBytes(FormReader& in, FormTables& tables) {
  // The line on which each byte was first given. Lines count from 1, so 0 can stand for "not
  // seen".
  std::array<int, decode::kRawByteCount + 1> first_line{};
  for (int entry = 1; entry <= decode::kRawByteCount; ++entry) {
    const std::string of = "raw byte entry " + std::to_string(entry) + " of 63";
    const std::optional<int> byte =
        in.ByteNumber("the byte number of " + of, "the entry is not stored");
    if (!byte) return false;
    // Saved now, because reading the name and description moves the reader's line on, and problems
    // with this entry should point to where it starts.
    const int line = in.line();
    // With an unusable byte number, messages name the entry by its position in the section
    // instead.
    const std::string which = *byte > 0 ? "byte " + std::to_string(*byte) : of;
    std::optional<std::string> name = in.Text("the name of " + which);
    if (!name) return false;
    std::optional<std::string> description = in.Text("the description of " + which);
    if (!description) return false;
    // Skipped only after the name and description have been consumed; leaving earlier would make
    // the next entry take this one's name for its byte number.
    if (*byte == 0) continue;
    // The last entry for a byte wins, but the first line is kept, so a third entry is also
    // reported against the first.
    if (util::At(first_line, *byte) != 0) {
      in.Problem(line, "byte " + std::to_string(*byte) + " is given again (first on line " +
                           std::to_string(util::At(first_line, *byte)) +
                           "); this entry replaces it");
    } else {
      util::At(first_line, *byte) = line;
    }
    util::At(tables.RawByteNames, *byte) =
        WithoutCommas(in, line, std::move(*name), "the name of " + which);
    util::At(tables.ValueLabels, *byte) =
        WithoutCommas(in, line, std::move(*description), "the description of " + which);
  }
  std::vector<int> missing;
  for (int byte = 1; byte <= decode::kRawByteCount; ++byte) {
    if (util::At(first_line, byte) == 0) missing.push_back(byte);
  }
  if (!missing.empty()) {
    in.Note("has no entry for raw byte" + std::string(missing.size() > 1 ? "s " : " ") +
            ByteList(missing));
  }
  return true;
}

// `count` must lie in 1 to kMaxStatusBytes, as ParseFormFile ensures, because k indexes the tables
// directly.
bool ReadStatusBytes(FormReader& in, FormTables& tables, int count) {
  for (int k = 1; k <= count; ++k) {
    const std::string entry = "status byte " + std::to_string(k) + " of " + std::to_string(count);
    const std::optional<int> byte =
        in.ByteNumber("the raw byte number of " + entry, entry + " is left unset");
    if (!byte) return false;
    // A refused number is stored as 0, overwriting what an earlier file left there. The bit names
    // that follow are still read and stored, which keeps the next entry aligned.
    util::At(tables.StatusBytes, k) = *byte;
    // Bits count from 0 while status bytes count from 1, so BitNames mixes both: bit 0 of the
    // first status byte is at [1][0].
    for (int bit = 0; bit < kBitsPerStatusByte; ++bit) {
      std::optional<std::string> name =
          in.Text("the name of bit " + std::to_string(bit) + " of " + entry);
      if (!name) return false;
      util::At(util::At(tables.BitNames, k), bit) =
          WithoutCommas(in, in.line(), std::move(*name),
                        "the name of bit " + std::to_string(bit) + " of " + entry);
    }
  }
  return true;
}

bool ReadComputedValues(FormReader& in, FormTables& tables) {
  for (int index = 1; index <= decode::kComputedValueCount; ++index) {
    // Labels are indexed by value number and pictures by position in this section: index 1 is
    // value 64 and index 25 is value 88.
    const int value = decode::kFirstComputedValue - 1 + index;
    const std::string which = "value " + std::to_string(value);
    std::optional<std::string> label = in.Text("the label of " + which);
    if (!label) return false;
    util::At(tables.ValueLabels, value) =
        WithoutCommas(in, in.line(), std::move(*label), "the label of " + which);
    std::optional<std::string> picture = in.Text("the picture of " + which);
    if (!picture) return false;
    // Only a warning: the picture is stored as it stands, though the report is then no longer
    // ok().
    if (picture->find('#') == std::string::npos) {
      in.Note("gives " + which + " the picture " + Quoted(*picture) +
              ", which has no number field");
    }
    util::At(tables.ValuePictures, index) = std::move(*picture);
  }
  return true;
}

}  // namespace

FormFileReport ParseFormFile(std::string_view contents, int status_byte_count, FormTables& tables,
                             std::string_view file_name) {
  FormFileReport report;
  FormReader in(contents, file_name, report);
  // Keeps the section reader inside the tables: a count of 0 is read as 1, and one of 25 as 20.
  const int count = std::clamp(status_byte_count, 1, kMaxStatusBytes);
  // Set before any reading, so the count is in place even when the file turns out to be
  // incomplete.
  tables.StatusByteCount = count;
  // The order is that of the file, and && skips the later sections once one has met the end.
  report.complete = ReadRawBytes(in, tables) && ReadStatusBytes(in, tables, count) &&
                    ReadComputedValues(in, tables);
  return report;
}

std::vector<std::filesystem::path> FormSearchDirs(const std::filesystem::path& work_dir) {
  std::vector<std::filesystem::path> dirs = {work_dir};
  auto add = [&dirs](const std::filesystem::path& dir) {
    // Compares spellings only, without asking the file system: "/a/b/../c" equals "/a/c", but two
    // paths that meet through a symbolic link both stay in the list.
    for (const std::filesystem::path& known : dirs)
      if (known.lexically_normal() == dir.lexically_normal()) return;
    dirs.push_back(dir);
  };
  // An empty folder means the program's place is unknown, and the entry is left out. A program in
  // /opt/x/bin adds /opt/x/share/gmecm.
  if (const std::filesystem::path bin = os::ExecutableDir(); !bin.empty())
    add((bin / ".." / "share" / "gmecm").lexically_normal());
  add(std::filesystem::path(kDataDir));
  add(std::filesystem::path(kSourceDir) / "forms");
  return dirs;
}

std::optional<std::filesystem::path> FindFormFile(std::string_view name,
                                                  const std::vector<std::filesystem::path>& dirs) {
  for (const std::filesystem::path& dir : dirs) {
    std::filesystem::path candidate = dir / name;
    // Whatever stands under the name is the form file, so that a folder, pipe or device
    // there is refused in words rather than passed over for another folder's file.
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::status(candidate, error))) return candidate;
  }
  return std::nullopt;
}

FormFileReport LoadFormFile(const decode::EcmProfile* ecm,
                            const std::vector<std::filesystem::path>& dirs, FormTables& tables) {
  FormFileReport report;
  if (ecm == nullptr) {
    report.problems.push_back("No ECM type is chosen yet, so there is no form file to read.");
    return report;
  }
  const std::string_view name = ecm->FormFileName;
  const std::optional<std::filesystem::path> path = FindFormFile(name, dirs);
  if (!path) {
    std::string where;
    // Words the folders in search order, as in "a, b or c".
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      if (i > 0) where += i + 1 == dirs.size() ? " or " : ", ";
      where += dirs[i].string();
    }
    report.problems.push_back("The form file " + std::string(name) + " was not found in " +
                              (where.empty() ? "any folder" : where) + ".");
    return report;
  }
  const os::FileBytes file = os::ReadFileBytes(*path, kMaxFormFileBytes);
  if (!file.result.ok) {
    // The path is reported even though nothing was read, so the caller can tell an unreadable file
    // from one not found.
    report.path = *path;
    report.problems.push_back("The form file could not be read. " + file.result.message + ".");
    return report;
  }
  const std::string contents(file.bytes.begin(), file.bytes.end());
  // Replaces the whole report, so the path has to be set after this call.
  report = ParseFormFile(contents, ecm->StatusByteCount, tables, path->string());
  report.path = *path;
  return report;
}

void AppendUnitSuffixes(FormTables& tables, const decode::EcmProfile& ecm, int temp_unit,
                        int speed_unit) {
  const char* temperature = temp_unit == 0 ? "F" : "C";
  // The unit is joined on without a blank, so any blank wanted before it must already end the
  // label: "Coolant deg " becomes "Coolant deg F".
  for (const int label : ecm.UnitSuffixes.TemperatureLabels)
    util::At(tables.ValueLabels, label) += temperature;
  util::At(tables.ValueLabels, ecm.UnitSuffixes.SpeedLabel) += speed_unit == 0 ? "MPH" : "Km/Hr";
}

}  // namespace gmecm::logging
