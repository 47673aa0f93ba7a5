/*
 * Adds the records of one data log to cell statistics that may already hold other logs. The header
 * settles the ECM type, the size and the column layout, and a log refused there leaves the
 * statistics as they were. The first accepted log creates them, and later ones must be of the same
 * ECM type. Records then go one by one through a single value table into the statistics, with a
 * new run announced before its first record. A fault among the records ends the reading with a
 * warning, and what was added before it stays.
 */
#include "logging/cell_log.hpp"

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "decode/convert.hpp"
#include "decode/value_table.hpp"
#include "util/one_based.hpp"

namespace gmecm::logging {
namespace {

constexpr int kBitsPerStatusByte = 8;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The comma-separated items of line 1.
std::vector<std::string_view> Items(std::string_view line) {
  std::vector<std::string_view> items;
  for (;;) {
    const std::size_t comma = line.find(',');
    // Without a comma npos takes the whole rest, so even an empty line gives one item, an empty
    // one.
    items.push_back(Trimmed(line.substr(0, comma)));
    if (comma == std::string_view::npos) return items;
    line.remove_prefix(comma + 1);
  }
}

const decode::EcmProfile* ProfileNamed(std::string_view text) {
  // The item only has to begin with the short name, and the first profile that fits is taken.
  for (const decode::EcmProfile& profile : decode::EcmProfiles())
    if (text.starts_with(profile.ShortName)) return &profile;
  return nullptr;
}

// With 2 status bytes a Full log has 1 + (63 + 16) + 25 = 105 columns; a Brief log has 26.
std::size_t RecordColumns(const decode::EcmProfile& ecm, bool full) {
  const int raw = full ? decode::kRawByteCount + ecm.StatusByteCount * kBitsPerStatusByte : 0;
  return static_cast<std::size_t>(1 + raw + decode::kComputedValueCount);
}

float NumberOrNone(std::string_view text) {
  double value = 0;
  // An unreadable field becomes NaN instead of ending the log, and the other fields of the record
  // are still used.
  if (!ParseLogNumber(text, value)) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(value);
}

}  // namespace

CellLogResult AddLogToCells(ByteSource& log, std::optional<decode::CellStatistics>& stats,
                            const decode::CellFilters& filters) {
  CellLogResult result;
  LogReader reader(log);
  if (!reader.ReadHeader()) {
    result.error = reader.Fault();
    return result;
  }
  const LogHeader& header = reader.Header();
  const std::vector<std::string_view> items = Items(header.first_line);
  // Three items are required here because the size is read from items[2] further down.
  const decode::EcmProfile* ecm = items.size() >= 3 ? ProfileNamed(items[1]) : nullptr;
  if (ecm == nullptr) {
    result.error = "line 1 names no ECM type the program knows";
    return result;
  }
  if (stats && stats->Ecm().Type != ecm->Type) {
    result.error = "a log of the " + std::string(ecm->Name) +
                   ", but the logs before it are of the " + std::string(stats->Ecm().Name);
    return result;
  }
  // Any other size word counts as Brief; the column count below then has to agree with it.
  result.full = items[2].starts_with("big");
  const std::size_t columns = RecordColumns(*ecm, result.full);
  if (header.columns.size() != columns) {
    result.error = "line 2 names " + std::to_string(header.columns.size()) + " columns, but " +
                   (result.full ? "a Full " : "a Brief ") + std::string(ecm->Name) + " log has " +
                   std::to_string(columns);
    return result;
  }
  // The filters take effect only when the statistics are created here; for later logs the argument
  // is not used.
  if (!stats) stats.emplace(*ecm, filters);
  const std::size_t first_value = columns - decode::kComputedValueCount;
  const std::string_view coolant = Trimmed(
      header.columns[first_value + decode::kCoolantTempValue - decode::kFirstComputedValue]);
  const decode::PackForm form{.RawBytes = result.full, .Celsius = coolant.ends_with('C')};

  // Keeps the first record of this log apart from the last run of the log before it.
  stats->BeginRun();
  int run = 0;
  decode::ValueSlots values{};
  while (reader.Next()) {
    const LogRecordView& record = reader.Record();
    if (record.run != run) {
      run = record.run;
      stats->BeginRun();
    }
    // Field 0 is the elapsed time, so raw byte n is field n. The bit columns after the bytes are
    // not read.
    if (result.full)
      for (int n = 1; n <= decode::kRawByteCount; ++n)
        util::At(values, n) = NumberOrNone(record.fields[static_cast<std::size_t>(n)]);
    for (int k = 0; k < decode::kComputedValueCount; ++k)
      util::At(values, decode::kFirstComputedValue + k) =
          NumberOrNone(record.fields[first_value + static_cast<std::size_t>(k)]);
    stats->Add(values, record.elapsed, form);
    ++result.records;
  }
  result.runs = reader.Runs();
  if (!reader.Fault().empty()) result.warning = reader.Fault();
  return result;
}

}  // namespace gmecm::logging
