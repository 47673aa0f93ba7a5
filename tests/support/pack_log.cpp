/*
 * Scripts data packs that can be told apart, then holds the CSV logs against the packs that were
 * sent. GoodPacksSent turns the emulator's text log into a list of 63-byte packs, and CheckLogs
 * walks the log records along that list with an index that moves only forward, so a repeated,
 * reordered or altered pack becomes a fault. FolderWatch runs beside this on its own thread,
 * comparing each log's inode and size with the look before; a mutex guards what that thread and
 * the caller share.
 */
#include "support/pack_log.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "support/temp_dir.hpp"

namespace gmecm::test {
namespace {

constexpr int kDataBytes = 63;
constexpr int kStatusBytes730 = 20;

// GM, six characters and .csv make twelve, as in GM122101.csv; the case of the letters counts.
bool IsDataLogName(const std::string& name) {
  return name.size() == 12 && name.starts_with("GM") && name.ends_with(".csv");
}

std::vector<std::filesystem::path> DataLogs(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> logs;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (IsDataLogName(entry.path().filename().string())) logs.push_back(entry.path());
  // A directory is listed in no particular order, while CheckLogs carries its place among the sent
  // packs from one log to the next, so the paths have to be sorted.
  std::sort(logs.begin(), logs.end());
  return logs;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

void WritePackScript(const std::filesystem::path& path) {
  std::ofstream out(path);
  for (int n = 1; n <= kScriptedPacks; ++n) {
    for (int byte = 1; byte <= kDataBytes; ++byte) {
      // Pack 1 has 01 and FE in bytes 11 and 12, pack 250 has FA and 05. The pair adds up to 255
      // each time, so the data of all packs has the same sum.
      const int value = byte == kPackNumberByte ? n : byte == kPackNumberByte + 1 ? 255 - n : 0;
      // Two digits, a space and the terminating zero fill the four characters, as long as the
      // value stays within 0 to 255.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X ", value);
      out << hex;
    }
    out << "\n";
  }
}

std::vector<std::vector<int>> GoodPacksSent(const std::string& verbose_log) {
  std::vector<std::vector<int>> packs;
  std::istringstream lines(verbose_log);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("reply ")) continue;
    const std::size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::istringstream hex(line.substr(colon + 2));
    std::vector<int> bytes;
    std::string byte;
    while (hex >> byte) bytes.push_back(std::stoi(byte, nullptr, 16));
    // ID, 0x95, mode 1, the data, the checksum: the whole frame sums to 0.
    if (bytes.size() != 3 + kDataBytes + 1 || bytes[1] != 0x95 || bytes[2] != 0x01) continue;
    int sum = 0;
    for (int b : bytes) sum += b;
    if (sum % 256 != 0) continue;
    // Only the data is kept, without the three leading bytes and the checksum, so that a pack
    // compares equal to the raw byte columns CheckLogs reads.
    packs.emplace_back(bytes.begin() + 3, bytes.begin() + 3 + kDataBytes);
  }
  return packs;
}

LogCheck CheckLogs(const std::filesystem::path& dir, const std::vector<std::vector<int>>& good) {
  LogCheck check;
  auto fault = [&](const std::string& where, const std::string& what) {
    check.faults.push_back(where + ": " + what);
  };
  // The index in `good` of the last pack a record held, across the logs.
  long last = -1;
  for (const std::filesystem::path& log : DataLogs(dir)) {
    const std::string name = log.filename().string();
    const std::vector<std::string> lines = Lines(ReadText(log));
    if (lines.size() < 2 || !lines[0].starts_with("Date :") || !lines[0].ends_with(", 730, big")) {
      fault(name, "no header of a Full ECM 730 log");
      continue;
    }
    const std::size_t columns = CsvColumns(lines[1]).size();
    // Column 0 is Elapsed, columns 1 to 63 are the data bytes, and the 20 status bytes take eight
    // columns each. The values therefore start at column 224, and a good header has 249 columns.
    const std::size_t first_value = 1 + kDataBytes + 8 * kStatusBytes730;
    if (columns != first_value + 25) {
      fault(name, "a header of " + std::to_string(columns) + " columns");
      continue;
    }
    // Elapsed and the run start afresh with each log; the index in last does not.
    std::set<std::string> elapsed_seen;
    double last_elapsed = -1;
    bool run_started = false;
    for (std::size_t i = 2; i < lines.size(); ++i) {
      if (lines[i].empty()) {  // the end of a run
        run_started = false;
        continue;
      }
      const std::string where = name + " line " + std::to_string(i + 1);
      const std::vector<std::string> fields = CsvColumns(lines[i]);
      // A record of the wrong width is not counted, and it leaves the last index and the last
      // Elapsed as they were.
      if (fields.size() != columns) {
        fault(where, "a record of " + std::to_string(fields.size()) + " columns");
        continue;
      }
      ++check.records;
      const std::string elapsed = Trimmed(fields[0]);
      // The set compares Elapsed as text, the check below as a number; two equal times pass that
      // one and are caught here when they are written alike.
      if (!elapsed_seen.insert(elapsed).second) fault(where, "Elapsed " + elapsed + " again");
      const double seconds = std::stod(elapsed);
      if (seconds < last_elapsed) fault(where, "Elapsed " + elapsed + " before the record above");
      last_elapsed = seconds;

      std::vector<int> raw;
      for (int byte = 1; byte <= kDataBytes; ++byte)
        raw.push_back(std::stoi(fields[static_cast<std::size_t>(byte)]));
      // The search starts behind the last match, so a pack that was already used or passed over is
      // not found. The second search, up to the last match, only chooses the wording of the fault.
      const auto found = std::find(good.begin() + (last + 1), good.end(), raw);
      if (found == good.end()) {
        const bool earlier =
            std::find(good.begin(), good.begin() + (last + 1), raw) != good.begin() + (last + 1);
        // (the bytes that are not 0, which name the pack and show what is wrong with it)
        std::string bytes;
        for (int byte = 1; byte <= kDataBytes; ++byte)
          if (const int value = raw[static_cast<std::size_t>(byte - 1)]; value != 0)
            bytes += (bytes.empty() ? "" : ", ") + std::string("byte ") + std::to_string(byte) +
                     " " + std::to_string(value);
        fault(where, earlier ? "pack " + fields[kPackNumberByte] + " again or out of order"
                             : "raw bytes of no good pack the ECM sent (" + bytes + ")");
      } else {
        const long index = found - good.begin();
        // With the last match at index 4 and this one at 7, two packs were skipped. The first
        // match of a run counts none, because packs sent between runs are not expected in a log.
        if (run_started) check.skipped += static_cast<int>(index - last - 1);
        run_started = true;
        last = index;
      }
      const int rpm = std::stoi(Trimmed(fields[first_value]));
      // The first value column must be 25 times byte 11 of the same record: 40 in the byte goes
      // with 1000.
      if (rpm != 25 * raw[kPackNumberByte - 1])
        fault(where, "engine speed " + std::to_string(rpm) + " beside byte " +
                         std::to_string(kPackNumberByte) + " " + fields[kPackNumberByte]);
    }
  }
  return check;
}

std::vector<int> LoggedPackNumbers(const std::filesystem::path& log) {
  std::vector<int> numbers;
  const std::vector<std::string> lines = Lines(ReadText(log));
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::vector<std::string> fields = CsvColumns(lines[i]);
    // Field 0 is Elapsed, so the field number equals the data byte number. Empty and short lines
    // have no such field and are passed over.
    if (fields.size() > static_cast<std::size_t>(kPackNumberByte))
      numbers.push_back(std::stoi(fields[kPackNumberByte]));
  }
  return numbers;
}

FolderWatch::FolderWatch(std::filesystem::path dir) : dir_(std::move(dir)) {
  // The first look is taken before the thread starts, so changes are measured from the moment the
  // constructor returns.
  Look();
  thread_ = std::thread([this] {
    while (!stop_) {
      Look();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
}

FolderWatch::~FolderWatch() {
  Stop();
}

void FolderWatch::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // One more look after the join catches what changed since the thread's last one. A second Stop,
  // such as the destructor's, finds nothing to join and just looks again.
  Look();
}

std::vector<std::string> FolderWatch::Faults() {
  std::lock_guard<std::mutex> lock(mutex_);
  return faults_;
}

void FolderWatch::Look() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::set<std::string> present;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir_, error)) {
    const std::string name = entry.path().filename().string();
    if (!IsDataLogName(name)) continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    present.insert(name);
    const Seen now{static_cast<std::uint64_t>(st.st_ino), static_cast<std::uintmax_t>(st.st_size)};
    const auto before = seen_.find(name);
    if (before != seen_.end()) {
      // A new inode under the same name is reported as a replacement, whatever the size; sizes are
      // compared only within one file.
      if (before->second.inode != now.inode)
        faults_.push_back(name + " was replaced");
      else if (now.size < before->second.size)
        faults_.push_back(name + " went from " + std::to_string(before->second.size) + " to " +
                          std::to_string(now.size) + " bytes");
    }
    // Storing the new state even after a fault means each change is reported once.
    seen_[name] = now;
  }
  for (auto it = seen_.begin(); it != seen_.end();) {
    // Forgetting a vanished log keeps it from being reported at every look; if the name returns,
    // it counts as a new file.
    if (present.count(it->first) == 0) {
      faults_.push_back(it->first + " vanished");
      it = seen_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace gmecm::test
