/*
 * Turns a recorded data log into packs for the acquisition cycle. Open checks the two header lines
 * and reads the first record, and from then on one record is held ahead in next_. Advance moves a
 * position along the log's timeline from the monotonic clock, PackDue compares it with the time of
 * the held record, and FetchPack copies that record into the value table and reads the one after
 * it. FetchPack therefore relies on a PackDue that said yes in the same turn. The keys change pace
 * and pause through the same position, and the end of the log shows as has_next_ being false.
 */
#include "link/replay_source.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "decode/convert.hpp"
#include "keys/key_decoder.hpp"
#include "link/acquisition_cycle.hpp"
#include "logging/forms.hpp"
#include "uikit/number_text.hpp"
#include "uikit/picture.hpp"
#include "uikit/text.hpp"
#include "util/one_based.hpp"
#include "util/printable.hpp"

namespace gmecm::link {
namespace {

constexpr double kMicrosPerSecond = 1e6;
// Row 2 from column 10 up to the end of the offline notice's place.
constexpr std::size_t kNoticeWidth = 55;

std::string_view Trimmed(std::string_view text) {
  // Blank text has to leave before substr, which throws when it starts at npos.
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The ECM and the size word of header line 1 ("Date :... Time :..., 165, big").
bool ReadLogKind(std::string_view line, const decode::EcmProfile*& ecm, bool& full) {
  const std::size_t first = line.find(',');
  if (first == std::string_view::npos) return false;
  const std::size_t second = line.find(',', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view ecm_text = Trimmed(line.substr(first + 1, second - first - 1));
  std::string_view size = Trimmed(line.substr(second + 1));
  // Anything after a third comma is ignored: "big, x" still reads as "big".
  size = size.substr(0, size.find(','));
  ecm = nullptr;
  for (const decode::EcmProfile& profile : decode::EcmProfiles())
    if (ecm_text == profile.ShortName) ecm = &profile;
  full = Trimmed(size) == "big";
  return ecm != nullptr && (full || Trimmed(size) == "small");
}

// The elapsed time, then for a Full log the raw bytes and the bits of the status bytes, then the
// computed values 64-88. A Brief log has 1 + 0 + 25 = 26 columns.
int ColumnsOf(const decode::EcmProfile& ecm, bool full) {
  return 1 +
         (full ? decode::kRawByteCount + logging::kBitsPerStatusByte * ecm.StatusByteCount : 0) +
         decode::kComputedValueCount;
}

// A field as a number; a value too big for its picture was written with "%" in front.
bool FieldNumber(std::string_view field, float& value) {
  if (!field.empty() && field.front() == '%') field.remove_prefix(1);
  double number = 0;
  if (!logging::ParseLogNumber(field, number)) return false;
  value = static_cast<float>(number);
  // An infinity or a NaN is refused here, so neither reaches the value table from a log.
  return std::isfinite(value);
}

std::string ShortName(const std::filesystem::path& path, std::size_t most) {
  const std::string name = util::Printable(path.filename().string());
  if (name.size() <= most) return name;
  // The three dots count towards `most`, and the end of the name gets the odd character: with most
  // 10, keep is 7, so 3 characters from the front, the dots and 4 from the end.
  const std::size_t keep = most > 3 ? most - 3 : 0;
  return name.substr(0, keep / 2) + "..." + name.substr(name.size() - (keep - keep / 2));
}

}  // namespace

std::string ReplaySource::PauseKey() {
  // The function keys F1 to F10 have consecutive scan codes, so F1 plus 4 is F5; the next three
  // keys follow in the same way.
  return keys::ExtendedKey(keys::scan::kF1 + 4);
}
std::string ReplaySource::StepKey() {
  return keys::ExtendedKey(keys::scan::kF1 + 5);
}
std::string ReplaySource::SlowerKey() {
  return keys::ExtendedKey(keys::scan::kF1 + 6);
}
std::string ReplaySource::FasterKey() {
  return keys::ExtendedKey(keys::scan::kF1 + 7);
}

ReplaySource::ReplaySource(const std::filesystem::path& path, double speed, const os::Clock& clock)
    : path_(path), clock_(clock), speed_(speed) {}

std::unique_ptr<ReplaySource> ReplaySource::Open(const std::filesystem::path& path, double speed,
                                                 const os::Clock& clock, std::string& error) {
  const std::string name = util::Printable(path.string());
  // Written as a negated range so that a NaN speed, which fails both comparisons, is refused too.
  // Later code divides by the speed and relies on it being above zero.
  if (!(speed >= kSlowestReplay && speed <= kFastestReplay)) {
    error = "the replay speed must lie within 0.0625 and 64";
    return nullptr;
  }
  std::unique_ptr<ReplaySource> source(new ReplaySource(path, speed, clock));
  if (const os::FileResult r = source->file_.Open(path); !r.ok) {
    error = r.message;
    return nullptr;
  }
  // The reader draws on bytes_, and bytes_ on file_. The members are declared in that order, so
  // they are destroyed with the reader first and the file last.
  source->bytes_ = std::make_unique<logging::FileSource>(source->file_);
  source->reader_ = std::make_unique<logging::LogReader>(*source->bytes_);
  logging::LogReader& reader = *source->reader_;
  if (!reader.ReadHeader()) {
    error = name + " is not a data log: " + reader.Fault();
    return nullptr;
  }
  if (!ReadLogKind(reader.Header().first_line, source->profile_, source->full_)) {
    error = name +
            ", line 1: the header does not name an ECM type the program knows and the log "
            "size (\"165, big\")";
    return nullptr;
  }
  source->columns_ = ColumnsOf(*source->profile_, source->full_);
  // ReadNext finds its fields by position alone, so a log with a different number of columns is
  // refused before a record is read.
  if (static_cast<int>(reader.Header().columns.size()) != source->columns_) {
    error = name + ", line 2: " + std::to_string(reader.Header().columns.size()) +
            " column names, but " + (source->full_ ? "a Full " : "a Brief ") +
            std::string(source->profile_->Name) + " log has " + std::to_string(source->columns_);
    return nullptr;
  }
  if (!source->ReadNext()) {
    // An empty problem_ means that the reader came to a plain end, not to a fault.
    error = name + (source->problem_.empty() ? " holds no records" : ": " + source->problem_);
    return nullptr;
  }
  return source;
}

bool ReplaySource::ReadNext() {
  // Cleared first, so that each early return below leaves the replay ended. Once problem_ is set,
  // reading is never tried again.
  has_next_ = false;
  if (!problem_.empty()) return false;
  logging::LogReader& reader = *reader_;
  if (!reader.Next()) {
    problem_ = reader.Fault();
    return false;
  }
  const logging::LogRecordView& view = reader.Record();
  const auto column_fault = [&](std::size_t column, std::string_view why) {
    problem_ = "line " + std::to_string(view.line) + ", column " + std::to_string(column + 1) +
               ": \"" + util::Printable(view.fields[column].substr(0, 16)) + "\" " +
               std::string(why);
    return false;
  };
  // Filled apart from next_, which takes it over only after the last field has passed; a record
  // with a fault in it is never replayed in part.
  Record record;
  std::size_t at = 1;
  if (full_) {
    for (float& byte : record.raw) {
      float value = 0;
      if (!FieldNumber(view.fields[at], value) || value < 0 || value > 255 ||
          value != std::floor(value))
        return column_fault(at, "is not a byte");
      byte = value;
      ++at;
    }
  }
  // Counted from the end of the record, which passes over the bit columns of a Full log. In a
  // Brief log of 26 fields this gives 1, the field after the elapsed time.
  at = view.fields.size() - decode::kComputedValueCount;
  for (float& value : record.values) {
    if (!FieldNumber(view.fields[at], value)) return column_fault(at, "is not a number");
    ++at;
  }
  // A new run is joined to the end of the one before. If the last record stood at 12.0 and the new
  // run begins at elapsed 3.5, that record also gets 12.0, and one at elapsed 5.0 gets 13.5. The
  // maximum below keeps the timeline from ever running backwards.
  if (view.run != last_run_) {
    run_offset_ = last_time_;
    run_first_ = view.elapsed;
    last_run_ = view.run;
  }
  record.time = std::max(last_time_, run_offset_ + (view.elapsed - run_first_));
  last_time_ = record.time;
  next_ = record;
  has_next_ = true;
  return true;
}

double ReplaySource::PositionNow() const {
  if (!started_ || paused_) return position_;
  // From position 10 at speed 2, 1.5 seconds of clock time give 13. Nothing is stored, so the
  // screens and the wait can ask at will.
  const auto micros = clock_.MonotonicMicros() - position_micros_;
  return position_ + static_cast<double>(micros) / kMicrosPerSecond * speed_;
}

void ReplaySource::Advance() {
  const std::int64_t now = clock_.MonotonicMicros();
  // The first call puts the position at the first record's time, which makes that record due at
  // once.
  if (!started_) {
    started_ = true;
    position_ = has_next_ ? next_.time : 0;
  } else if (!paused_) {
    position_ += static_cast<double>(now - position_micros_) / kMicrosPerSecond * speed_;
  }
  // Taken while paused as well, so the length of a pause is not added to the position on resuming.
  position_micros_ = now;
}

bool ReplaySource::PackDue(CycleContext& ctx) {
  PageShared& page = ctx.page;
  page.CycleTime = os::SecondsSinceMidnight(ctx.kit.clock);
  Advance();
  if (!has_next_) return false;
  if (paused_) {
    // Paused, a record comes due only for a step; the request is used up and the position is moved
    // forward to that record.
    if (!step_) return false;
    step_ = false;
    position_ = std::max(position_, next_.time);
  }
  // Lateness up to kResyncSeconds is kept, so overdue records come due turn after turn until the
  // replay has caught up.
  if (position_ < next_.time) return false;
  // Held up for long: the pace starts again from this record rather than racing through.
  if (position_ - next_.time > static_cast<double>(kResyncSeconds)) position_ = next_.time;
  page.PaceClock = page.CycleTime;
  return true;
}

int ReplaySource::MillisecondsToNextPack(const CycleContext& /*ctx*/) const {
  if (!has_next_) return kMaxTurnWaitMs;
  if (!started_) return 0;
  if (paused_) return step_ ? 0 : kMaxTurnWaitMs;
  const double ahead = next_.time - PositionNow();
  if (ahead <= 0) return 0;
  // Rounded up and at least 1, since 0 means due now: 0.25 seconds ahead at speed 2 is a wait of
  // 125 ms. The upper bound is the same wait a paused or ended replay gives.
  const double ms = std::ceil(ahead / speed_ * 1000.0);
  return static_cast<int>(std::clamp(ms, 1.0, static_cast<double>(kMaxTurnWaitMs)));
}

FetchedPack ReplaySource::FetchPack(CycleContext& ctx) {
  decode::ValueSlots& table = ctx.decode.ValueTable;
  FetchedPack pack;
  ctx.exchange.link.LinkStatus = kLinkGood;
  ctx.exchange.link.ReplyBytes = 0;
  if (full_) {
    for (int slot = 1; slot <= decode::kRawByteCount; ++slot)
      util::At(table, slot) = next_.raw[static_cast<std::size_t>(slot - 1)];
    // Value 85 sits at index 85 - 64 = 21 of the computed values.
    pack.Horsepower = next_.values[static_cast<std::size_t>(decode::kHorsepowerValue -
                                                            decode::kFirstComputedValue)];
  } else {
    for (int slot = decode::kFirstComputedValue; slot <= decode::kValueCount; ++slot)
      util::At(table, slot) =
          next_.values[static_cast<std::size_t>(slot - decode::kFirstComputedValue)];
    pack.RawBytes = false;
  }
  ++replayed_;
  // Comes last because it overwrites next_. A fault found here belongs to the following record, so
  // the pack just filled still counts.
  ReadNext();
  return pack;
}

bool ReplaySource::TakeKey(CycleContext& /*ctx*/, const std::string& key) {
  if (key != PauseKey() && key != StepKey() && key != SlowerKey() && key != FasterKey())
    return false;
  // The time up to now is counted at the old speed and pause state before the key changes either.
  Advance();
  if (key == PauseKey()) {
    paused_ = !paused_;
    step_ = false;
  } else if (key == StepKey()) {
    // Pressed while running, the key also pauses. The request is a flag, so several presses before
    // the next turn bring one record.
    paused_ = true;
    step_ = true;
  } else if (key == SlowerKey()) {
    speed_ = std::max(speed_ / 2, kSlowestReplay);
  } else {
    speed_ = std::min(speed_ * 2, kFastestReplay);
  }
  return true;
}

bool ReplaySource::HasEcm(std::string& why_not) const {
  why_not = "A replay reads a data log:\rno ECM is connected.";
  return false;
}

std::string ReplaySource::TakeProblem() {
  if (has_next_ || problem_.empty() || problem_taken_) return {};
  problem_taken_ = true;
  return "The replay of " + util::Printable(path_.filename().string()) + " stopped: " + problem_;
}

std::string ReplaySource::Notice(const CycleContext& /*ctx*/) const {
  const std::string state = !has_next_ ? "ended"
                            : paused_
                                ? "paused"
                                : "x" + uikit::Trim(uikit::NumberText(static_cast<float>(speed_)));
  // (at the end, the time of the last record rather than the clock running on)
  const double shown = has_next_ ? PositionNow() : last_time_;
  const std::string place = uikit::Trim(uikit::Picture("######.#", {static_cast<float>(shown)})) +
                            " s, " + std::to_string(replayed_) + " records";
  const std::string tail = " " + state + ", " + place;
  // The 7 is the length of "REPLAY ". A tail of 23 characters leaves 55 - 23 - 7 = 25 for the
  // name; a very long tail still leaves it 8, and the cut below then holds the whole to the width.
  const std::size_t room =
      kNoticeWidth > tail.size() + 7 ? kNoticeWidth - tail.size() - 7 : std::size_t{8};
  std::string text = "REPLAY " + ShortName(path_, room) + tail;
  if (text.size() > kNoticeWidth) text.resize(kNoticeWidth);
  return text;
}

}  // namespace gmecm::link
