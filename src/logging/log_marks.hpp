#pragma once
// The marks of a data log: moments the user pointed at while logging (the M key on the live
// pages and in the plotter, SIGUSR1 to the program or to `gmecm log`), kept in a small text
// file beside the log, so that the log's own format stays as it is.
//
//   GM031402.marks   beside GM031402.csv: the log's name with ".marks" for its ending
//   line 1           "Marks of " and the log's first line ("Date :... Time :..., 165, big"):
//                    the log the marks belong to
//   line 2           "Mark,Elapsed(s),Date,Time,From"
//   then             one mark a line: its number (1, 2, ...), the Elapsed of the record it
//                    marks as the log writes it, the date and time it was made on the
//                    wall, and what made it ("M key", "SIGUSR1")
//
// Lines end in CR LF. Each mark goes into the file in one write and is synced to the disk
// at once (os::AppendToFile), so a mark is never half written, and one that was said to be
// made is there after a power cut.
//
// A mark stands at the newest record taken when it was made. A reader places it on the
// first record of the log whose Elapsed is not below the mark's: that very record, or,
// where a stop put its closing record in the newest one's place, the closing record. A
// mark past the last record (a log whose last second was lost to a kill) is told and left
// out. A marks file whose first line names another log (left beside a name the naming step
// took again) is told and not used; the first mark of the new log replaces it.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/files.hpp"

namespace gmecm::logging {

inline constexpr std::string_view kMarksFirstWords = "Marks of ";
inline constexpr std::string_view kMarksColumns = "Mark,Elapsed(s),Date,Time,From";
inline constexpr std::string_view kMarkFromKey = "M key";
inline constexpr std::string_view kMarkFromSignal = "SIGUSR1";
// A marks file is a few lines: a larger one is no marks file.
inline constexpr std::size_t kMaxMarksBytes = std::size_t{4} << 20;

// The Elapsed of a record as the log writes it, without its padding: "41.2500".
std::string ElapsedText(float elapsed);

// "logs/GM031402.marks" for "logs/GM031402.csv".
std::filesystem::path MarksPathOf(const std::filesystem::path& log_path);

struct LogMark {
  int number = 0;
  double elapsed = 0;  // seconds, as the log's Elapsed column
  std::string date, time, from;
};

struct MarkWritten {
  os::FileResult result;
  int number = 0;  // the mark's number, when result.ok
};

// Appends a mark at the record of `elapsed` to the marks file of the log at `log_path`,
// whose first line is `log_first_line` (without its line end); `date` is "mm-dd-yyyy",
// `time` "hh:mm:ss". A marks file of another log under the name is replaced by one of this
// log's; a file of another kind there is refused.
MarkWritten AppendMark(const std::filesystem::path& log_path, std::string_view log_first_line,
                       float elapsed, std::string_view date, std::string_view time,
                       std::string_view from);

struct MarksRead {
  std::vector<LogMark> marks;  // in the file's order
  // Empty, or why the file (or some of its lines) was not used, in words naming it.
  std::string problem;
};

// The marks of the log at `log_path` whose first line is `log_first_line`; none (and no
// problem) when the log has no marks file.
MarksRead ReadMarks(const std::filesystem::path& log_path, std::string_view log_first_line);
// The same of a marks file's text, for the log named `log_name` in the words.
MarksRead ParseMarks(std::string_view text, std::string_view log_first_line,
                     std::string_view marks_name);

// Places marks on a log's records, which it is shown one after another in the log's order.
class MarkPlacer {
 public:
  MarkPlacer() = default;
  explicit MarkPlacer(std::vector<LogMark> marks);

  // The marks that stand at the next record, whose Elapsed is `elapsed`.
  std::span<const LogMark> At(double elapsed);
  // After the last record: the marks no record took.
  std::span<const LogMark> Unplaced() const;
  bool Empty() const { return marks_.empty(); }

 private:
  std::vector<LogMark> marks_;  // by Elapsed
  std::size_t next_ = 0;
};

// "mark 3 (at 12.3500 s) is past the log's last record and not shown", for each mark left.
std::string UnplacedText(std::span<const LogMark> marks);

}  // namespace gmecm::logging
