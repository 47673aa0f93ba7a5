/*
 * Turns the state of the acquisition cycle into one JSON text per exchange. Make compares the
 * state with what it kept from the call before to tell a new good pack from a repeated one,
 * updates the pack rate, record count and file size, then appends the objects in order; FeedCells
 * runs just before CellsJson, so the cells already count this pack. JsonString and Number keep
 * text and non-finite figures valid JSON. Make has to be called once after each exchange, on one
 * thread, as its counters have no lock.
 */
#include "dashboard/snapshot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "decode/convert.hpp"
#include "logging/log_export.hpp"
#include "logging/log_record.hpp"
#include "os/clock.hpp"
#include "uikit/number_text.hpp"
#include "uikit/picture.hpp"
#include "util/one_based.hpp"

namespace gmecm::dashboard {
namespace {

// JSON has no NaN or infinity, so those become null. The default keeps four significant digits,
// which suits a ratio; counts are passed with %.0f because 12346 would otherwise come out as
// 1.235e+04.
std::string Number(double value, const char* format = "%.4g") {
  if (!std::isfinite(value)) return "null";
  char text[40];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The value's text in its picture, as the data log writes it; the plain number where the
// form file's picture is faulty.
std::string ValueText(const logging::FormTables& forms, int slot, float value) {
  // ValuePictures starts at the first computed value, not at slot 1: slot kFirstComputedValue
  // reads entry 1, the next one entry 2. A lower slot has no picture and must not be passed.
  const std::string& picture =
      util::At(forms.ValuePictures, slot - decode::kFirstComputedValue + 1);
  const float values[] = {value};
  const uikit::PictureResult r = uikit::RenderPicture(picture, values);
  return Trimmed(r.ok ? r.text : uikit::NumberText(value));
}

// The page uses the word as a CSS class, so a change here needs one in the style sheet.
const char* ToneName(decode::TrimTone tone) {
  switch (tone) {
    case decode::TrimTone::kLean:
      return "lean";
    case decode::TrimTone::kNearZero:
      return "near";
    case decode::TrimTone::kRich:
      return "rich";
    case decode::TrimTone::kNone:
      break;
  }
  return "";
}

// A figure to a tenth, without the sign of a negative zero.
std::string Tenths(double value) {
  // A trim of -0.04 becomes -0.4, rounds to -0 and would print as -0.0; negative zero compares
  // equal to 0, so the plain 0 is printed instead. NaN fails that comparison and reaches Number,
  // which writes null.
  const double tenths = std::round(value * 10) / 10;
  return Number(tenths == 0 ? 0 : tenths, "%.1f");
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::vector<int> BigSlots(decode::EcmType type) {
  using namespace decode;
  switch (type) {
    case EcmType::kEcm165:
      return {kEngineSpeedValue,         kVehicleSpeedValue,    kCoolantTempValue,
              ecm165::kMassAirFlowValue, kThrottleValue,        kSparkAdvanceValue,
              tpi::kBlockLearnValue,     tpi::kIntegratorValue, tpi::kAirFuelRatioValue,
              kKnockCountsValue};
    case EcmType::kEcm730:
      return {kEngineSpeedValue,       kVehicleSpeedValue,
              kCoolantTempValue,       ecm730::kManifoldPressureValue,
              kThrottleValue,          kSparkAdvanceValue,
              tpi::kBlockLearnValue,   tpi::kIntegratorValue,
              tpi::kAirFuelRatioValue, kKnockCountsValue};
    case EcmType::kLt1:
      return {kEngineSpeedValue,
              kVehicleSpeedValue,
              kCoolantTempValue,
              lt1::kManifoldPressureValue,
              kThrottleValue,
              kSparkAdvanceValue,
              lt1::kLeftBlockLearnValue,
              lt1::kRightBlockLearnValue,
              lt1::kAverageIntegratorValue,
              kKnockCountsValue};
    case EcmType::kNone:
      break;
  }
  return {};
}

NameAndUnit SplitLabel(std::string_view label) {
  const std::string with_unit = logging::LabelWithUnit(label);
  // The last opening bracket is taken, so earlier ones stay in the name. For "Engine speed (RPM)",
  // 18 characters, open is 12: the name is the first 12 characters, the unit the 18 - 12 - 3 = 3
  // characters from 14 on.
  const std::size_t open = with_unit.rfind(" (");
  if (with_unit.ends_with(')') && open != std::string::npos)
    return {Trimmed(with_unit.substr(0, open)),
            with_unit.substr(open + 2, with_unit.size() - open - 3)};
  return {Trimmed(with_unit), ""};
}

std::string CellsJson(const decode::CellStatistics& stats) {
  const decode::CellTable table = stats.Snapshot(decode::CellGrouping::kEcmCell);
  std::string out = "{\"banks\":[";
  for (int bank = 0; bank < table.BankCount; ++bank)
    out += (bank > 0 ? "," : "") + JsonString(table.BankNames[static_cast<std::size_t>(bank)]);
  // Cell 0 is a real cell; a negative number stands for no cell and becomes null.
  const int current = stats.Current().EcmCell;
  out += "],\"current\":" + (current < 0 ? std::string("null") : std::to_string(current));
  out += ",\"packs\":" + std::to_string(table.Packs);
  out += ",\"samples\":" + std::to_string(table.Samples) + ",\"filters\":[";
  for (int n = 0; n < decode::kCellFilterCount; ++n) {
    // The number n serves both as the filter and as the index into Dropped, so the enumerators
    // have to run from 0 without a gap.
    const auto filter = static_cast<decode::CellFilter>(n);
    out += (n > 0 ? "," : "") + std::string("{\"name\":") +
           JsonString(decode::CellFilterText(filter, table.Filters)) +
           ",\"on\":" + (table.Filters.IsOn(filter) ? "true" : "false") +
           ",\"dropped\":" + std::to_string(table.Dropped[static_cast<std::size_t>(n)]) + "}";
  }
  out += "],\"rows\":[";
  bool first = true;
  for (const decode::CellRow& row : table.Rows) {
    const decode::CellFigures& f = row.Figures;
    // A visited cell has no samples when the filters dropped its packs. Null then keeps the page
    // from showing a mean of zero, while the knock count still goes out.
    const bool some = f.Samples > 0;
    out += (first ? "" : ",") + std::string("{\"bank\":") + std::to_string(row.Bank) +
           ",\"cell\":" + std::to_string(row.Cell) + ",\"samples\":" + std::to_string(f.Samples) +
           ",\"blm\":" + (some ? Tenths(f.BlmMean) : "null") +
           ",\"int\":" + (some ? Tenths(f.IntMean) : "null") +
           ",\"trim\":" + (some ? Tenths(f.TrimMean) : "null") + ",\"tone\":\"" +
           ToneName(decode::ToneOf(f)) + "\",\"knock\":" + std::to_string(f.KnockEvents) + "}";
    first = false;
  }
  return out + "]}";
}

void SnapshotMaker::FeedCells(const link::CycleContext& ctx, bool new_pack) {
  const decode::EcmProfile* ecm = decode::FindEcmProfile(ctx.settings.EcmType);
  if (ecm == nullptr) {
    cells_.reset();
    return;
  }
  // A new ECM type starts afresh, as page 3 does.
  if (!cells_ || cells_->Ecm().Type != ecm->Type) cells_.emplace(*ecm);
  const decode::DecodeState& decoded = ctx.decode;
  // A pack still held from another ECM type may have its figures in other slots, so it is not fed
  // to the new statistics. The test is by address and needs FindEcmProfile to give the same object
  // for a type.
  if (!new_pack || decoded.PackProfile != ecm) return;
  // The pack's time is the clock reading its logged record takes, as page 3 and `gmecm cells`
  // read it (the pacing schedule falls behind the clock on a slow line).
  decode::AddDecodedPack(*cells_, decoded, static_cast<double>(ctx.page.CycleTime),
                         ctx.settings.TempUnit == 1);
}

std::string SnapshotMaker::Make(const link::CycleContext& ctx) {
  const link::CycleState& state = ctx.state;
  const link::LinkState& link = ctx.exchange.link;
  const decode::DecodeState& decode = ctx.decode;
  const logging::DataLog& log = ctx.log;
  const std::int64_t now = ctx.kit.clock.MonotonicMicros();
  const bool good = link.LinkStatus == link::kLinkGood;
  // A changed count marks a new pack; the first call has no earlier count and can go by the link
  // status. On a first call after a failed exchange an older count also reads as new, so the uses
  // below ask for good as well.
  const bool new_pack = state.GoodPackCount != last_good_count_ || (first_ && good);
  first_ = false;
  last_good_count_ = state.GoodPackCount;
  // The times form a window of one second: a pack at 100,000 still counts at 1,100,000 and is gone
  // at 1,100,001. The trimming runs after failed exchanges too, so the rate falls to 0 when packs
  // stop.
  if (good && new_pack) good_times_.push_back(now);
  while (!good_times_.empty() && now - good_times_.front() > 1'000'000) good_times_.pop_front();

  const std::string file = log.File.path().filename().string();
  const bool new_file = file != log_file_;
  // The reset comes before the count below, so the pack that arrives with a new file is its record
  // 1.
  if (new_file) {
    log_file_ = file;
    records_ = 0;
  }
  const bool logging = logging::IsLogging(log);
  if (logging && good && new_pack) records_ += 1;
  // The file's size from the disk at most once a second (and for a new file): not a stat
  // on every exchange of the cycle.
  if (new_file || size_read_us_ < 0 || now - size_read_us_ >= 1'000'000) {
    size_read_us_ = now;
    // The error code keeps a failed size read from throwing out of the cycle; it is kept as -1 and
    // goes out as null, which the page shows as "? bytes". With no file the size is 0.
    std::error_code ec;
    const std::uintmax_t bytes =
        log.File.path().empty() ? 0 : std::filesystem::file_size(log.File.path(), ec);
    log_bytes_ = ec ? -1 : static_cast<std::int64_t>(bytes);
  }

  std::string out = "{\"seq\":" + std::to_string(++seq_);
  out += ",\"time\":" + JsonString(os::TimeText(ctx.kit.clock));
  out += ",\"mono_us\":" + std::to_string(now);
  const decode::EcmProfile* ecm = decode::FindEcmProfile(ctx.settings.EcmType);
  out += ",\"ecm\":" + JsonString(ecm != nullptr ? ecm->ShortName : "");
  out += std::string(",\"good\":") + (good ? "true" : "false");

  out += ",\"pack\":";
  if (!decode::HoldsGoodPack(decode)) {
    out += "null";
  } else {
    out += "{\"count\":" + Number(static_cast<double>(state.GoodPackCount), "%.0f");
    // The Elapsed of the newest record the log took: the record these values went into,
    // not the time of this turn (a failed exchange leaves the values of the pack before).
    std::string elapsed;
    if (logging && log.RecordTaken) {
      const float values[] = {log.NewestElapsed};
      elapsed = uikit::RenderPicture("######.####", values).text;
    }
    out += ",\"elapsed\":" + JsonString(elapsed) + ",\"values\":[";
    // Follows the pack's own profile, not the settings, so that the slots match the values held.
    // HoldsGoodPack above has to vouch for the pointer.
    const std::vector<int> big = BigSlots(decode.PackProfile->Type);
    bool first = true;
    const auto add = [&](int slot, bool is_big) {
      const NameAndUnit label = SplitLabel(util::At(ctx.forms.ValueLabels, slot));
      if (!first) out += ",";
      first = false;
      out += "{\"slot\":" + std::to_string(slot) + ",\"name\":" + JsonString(label.name) +
             ",\"unit\":" + JsonString(label.unit) + ",\"text\":" +
             JsonString(ValueText(ctx.forms, slot, util::At(decode.ValueTable, slot))) +
             ",\"big\":" + (is_big ? "true" : "false") + "}";
    };
    for (const int slot : big) add(slot, true);
    // The remaining slots follow as small values. Leaving out the big ones keeps a slot from
    // coming twice, as the page keeps one element per slot.
    for (int slot = decode::kFirstComputedValue; slot <= decode::kValueCount; ++slot)
      if (std::find(big.begin(), big.end(), slot) == big.end()) add(slot, false);
    out += "]}";
  }

  const double exchanges = static_cast<double>(state.ExchangeCount);
  // One failed exchange does not yet count as a lost link; the second in a row does.
  out += ",\"link\":{\"up\":" + std::string(state.FailedInRow < 2 ? "true" : "false");
  out += ",\"lost_since\":" + JsonString(state.FailedInRow >= 2 ? state.LinkLostSince : "");
  out += ",\"exchanges\":" + Number(exchanges, "%.0f");
  out += ",\"errors\":" + Number(static_cast<double>(state.ErrorCount), "%.0f");
  // Before the first exchange the rate is 0, which avoids a division by zero. 2 errors in 120
  // exchanges give 0.01667.
  out += ",\"error_rate\":" +
         (exchanges > 0 ? Number(static_cast<double>(state.ErrorCount) / exchanges) : "0");
  out += ",\"packs_per_s\":" + std::to_string(good_times_.size());
  out += "}";

  out += ",\"log\":{\"on\":" + std::string(logging ? "true" : "false");
  out += ",\"file\":" + JsonString(file);
  out += ",\"bytes\":" + (log_bytes_ < 0 ? std::string("null") : std::to_string(log_bytes_));
  out += ",\"records\":" + std::to_string(records_) + "}";

  out += ",\"codes\":[";
  bool first_code = true;
  for (const decode::SeenCode& code : state.Codes.Codes) {
    if (!code.SetNow) continue;
    // A flag and not the index decides the comma, since codes not set now are skipped.
    if (!first_code) out += ",";
    first_code = false;
    out += "{\"code\":" + std::to_string(code.Code) + ",\"words\":" +
           JsonString(code.Code == 0 ? decode::CodeText(code) : std::string(code.Description)) +
           "}";
  }
  out += "]";
  FeedCells(ctx, good && new_pack);
  out += ",\"cells\":" + (cells_ ? CellsJson(*cells_) : std::string("null")) + "}";
  return out;
}

}  // namespace gmecm::dashboard
