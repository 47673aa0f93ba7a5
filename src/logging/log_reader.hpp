#pragma once
// A data log read as a stream of records through a buffer of fixed size, so that memory
// stays flat whatever the size of the log: `gmecm export` reads logs this way, and every
// reader of logs can (the plotter, a cell table).
//
//   line 1    "Date :mm-dd-yyyy Time :hh:mm:ss, <ECM>, <size word>": when the log began
//   line 2    the column names, "Elapsed(s)" first
//   then      one record a line, fields separated by commas; an empty line ends a run (the
//             runs of "Append single file"); a "Date :" line again begins a run with its
//             own clock, its column line after it
//
// The text is not trusted. Reading stops at the first fault, which Fault() tells in words
// naming the line: a record with another number of fields than the header names, one
// without an elapsed time, a "Date :" line that cannot be read, a line longer than the
// buffer, a failed read, and a last line cut short (no line end after it: a log whose
// writer was killed, or a copy taken while it was written). The records before the fault
// have been handed out whole. Fields are views into the buffer, trimmed of blanks; numbers
// are parsed in place (std::from_chars).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/files.hpp"
#include "os/stream_file.hpp"

namespace gmecm::logging {

// Where a log's bytes come from: a file, or a text held in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `into.size()` bytes; `got` is 0 at the end.
  virtual os::FileResult Read(std::span<char> into, std::size_t& got) = 0;
  // Back to the first byte.
  virtual os::FileResult Rewind() = 0;
};

class TextSource final : public ByteSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  os::FileResult Read(std::span<char> into, std::size_t& got) override;
  os::FileResult Rewind() override {
    at_ = 0;
    return {};
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(os::InputFile& file) : file_(file) {}
  os::FileResult Read(std::span<char> into, std::size_t& got) override {
    return file_.Read(into, got);
  }
  os::FileResult Rewind() override { return file_.Rewind(); }

 private:
  os::InputFile& file_;
};

// The lines of a source: CR LF, LF and a lone CR each end one.
class LineReader {
 public:
  // Room for the longest line (a Full LT1 header is some 3 KB) many times over.
  static constexpr std::size_t kBufferBytes = std::size_t{256} << 10;

  explicit LineReader(ByteSource& source, std::size_t buffer_bytes = kBufferBytes);

  struct Line {
    std::string_view text;  // without its line end; valid until the next call
    int number = 0;         // from 1
    bool ended = true;      // a line end follows it
  };
  enum class Step { kLine, kEnd, kFault };
  Step Next(Line& line);
  // Why Next gave kFault: a read failed, or a line does not fit the buffer.
  const std::string& Fault() const { return fault_; }
  // The fault is a read that failed, not the text.
  bool ReadFailed() const { return read_failed_; }

 private:
  ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // the bytes not yet handed out
  bool at_end_ = false;              // the source has nothing more
  int number_ = 0;
  bool read_failed_ = false;
  std::string fault_;
};

// Date and time of a "Date :mm-dd-yyyy Time :hh:mm:ss" line, read as a clock on the wall
// (no time zone); false when the line does not begin so or names no real date.
bool ParseLogStart(std::string_view line, std::chrono::sys_seconds& start);

// `text` as a finite number; false when it is not one (std::from_chars, in place).
bool ParseLogNumber(std::string_view text, double& value);

struct LogHeader {
  std::string first_line;            // line 1 as it is
  std::chrono::sys_seconds start{};  // when line 1 says the log began
  std::vector<std::string> columns;  // the names of line 2, blanks trimmed
};

// One record: views into the reader's buffer, valid until the next call.
struct LogRecordView {
  int line = 0;                              // its line in the file, from 1
  int run = 0;                               // 1, 2, ...
  std::chrono::sys_seconds start{};          // when its run's clock began
  double elapsed = 0;                        // seconds since then
  std::span<const std::string_view> fields;  // every column, the elapsed time first
};

class LogReader {
 public:
  // What Next does with a record's fields.
  enum class Fields {
    kSplit,    // every field in Record().fields
    kCounted,  // the fields counted (and checked against the header), only the elapsed
               // time in Record().fields: a reading that only looks at how far the log goes
  };

  explicit LogReader(ByteSource& source, Fields fields = Fields::kSplit,
                     std::size_t buffer_bytes = LineReader::kBufferBytes);

  // Reads lines 1 and 2; false (Fault() says why) when they are not a data log's header.
  bool ReadHeader();
  const LogHeader& Header() const { return header_; }

  // The next record into Record(); false at the end of the log or at a fault.
  bool Next();
  const LogRecordView& Record() const { return record_; }

  // Empty, or why reading stopped before the end of the text.
  const std::string& Fault() const { return fault_; }
  // The fault is a last line cut short.
  bool CutShort() const { return cut_short_; }
  // The fault is a read of the source that failed, not the text.
  bool ReadFailed() const { return lines_.ReadFailed(); }
  int Records() const { return records_; }
  int Runs() const { return runs_; }

 private:
  bool Stop(std::string words, bool cut_short = false);

  LineReader lines_;
  LogHeader header_;
  LogRecordView record_;
  std::vector<std::string_view> fields_;
  std::chrono::sys_seconds start_{};
  bool split_ = true;
  bool run_open_ = false;
  bool stopped_ = false;
  bool cut_short_ = false;
  int records_ = 0;
  int runs_ = 0;
  std::string fault_;
};

}  // namespace gmecm::logging
