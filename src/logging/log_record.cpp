/*
 * Turns a table of decoded values into the text lines of a data log. MakeRecordLayout settles the
 * pictures and prepares the texts of small numbers once, MakeDiskBuffer sizes the tables,
 * StoreRecord copies values into a slot, and AppendRecordText later renders that slot through the
 * layout. The slot holds plain numbers, so all formatting waits until the line is written.
 * StoreRecord must be given the same full flag as the layout: without it the slot's raw bytes stay
 * untouched, and a Full layout would still write them.
 */
#include "logging/log_record.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "uikit/number_text.hpp"
#include "uikit/picture.hpp"
#include "util/one_based.hpp"

namespace gmecm::logging {
namespace {

// The picture a raw byte is written with: just as wide as the number.
const char* RawBytePicture(int value) {
  if (value > 99) return "###_,";
  if (value > 9) return "##_,";
  return "#_,";
}

void AppendRendered(std::string& out, std::string_view picture, float value) {
  const float values[] = {value};
  out += uikit::RenderPicture(picture, values).text;
}

// "64-88", "64, 70-72": value numbers in order, runs joined.
std::string ValueRanges(const std::vector<int>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size();) {
    // The end moves on while the next number is one higher. For 64, 70, 71, 72 the second round
    // starts at i = 1 and stops at end = 3, giving "70-72"; a run of one number gets no dash.
    std::size_t end = i;
    while (end + 1 < values.size() && values[end + 1] == values[end] + 1) ++end;
    if (!text.empty()) text += ", ";
    text += std::to_string(values[i]);
    if (end > i) text += "-" + std::to_string(values[end]);
    i = end + 1;
  }
  return text;
}

}  // namespace

RecordLayout MakeRecordLayout(const FormTables& forms, int status_byte_count, bool full,
                              std::vector<std::string>& problems) {
  RecordLayout layout;
  layout.Full = full;
  // Each picture is tried out on 0 to learn whether it can be rendered, before any record depends
  // on it.
  const float zero[] = {0.0f};
  std::vector<int> missing;  // the values without a picture
  for (int i = 1; i <= decode::kComputedValueCount; ++i) {
    const std::string& picture = util::At(forms.ValuePictures, i);
    const uikit::PictureResult check = uikit::RenderPicture(picture, zero);
    if (check.ok && picture.find(',') != std::string::npos) {
      // A comma in the picture (thousands grouping, or text) would split the value's column.
      std::string plain = picture;
      // Only the commas go, so "##,###" becomes "#####" and keeps its digit places.
      std::erase(plain, ',');
      util::At(layout.Pictures, i) = plain;
      problems.push_back("The picture \"" + picture + "\" of value " +
                         std::to_string(decode::kRawByteCount + i) +
                         " holds a comma, which would split its column; the value is logged with "
                         "\"" +
                         plain + "\".");
    } else if (check.ok) {
      util::At(layout.Pictures, i) = picture;
    } else if (picture.empty()) {
      // No form file gave one: one sentence for them all, after the form file's own words.
      missing.push_back(decode::kRawByteCount + i);
    } else {
      // The layout's entry stays empty here, as it does for a missing picture, and that is what
      // makes AppendRecordText fall back to plain number text.
      problems.push_back("The picture \"" + picture + "\" of value " +
                         std::to_string(decode::kRawByteCount + i) + " cannot be used (" +
                         check.error + "); the value is logged as a plain number.");
    }
  }
  if (!missing.empty())
    problems.push_back((missing.size() == 1 ? "Value " : "Values ") + ValueRanges(missing) +
                       (missing.size() == 1 ? " has" : " have") +
                       " no picture (no form file gave one) and " +
                       (missing.size() == 1 ? "is" : "are") + " logged as plain numbers.");
  const int count = std::clamp(status_byte_count, 0, kMaxStatusBytes);
  // Entry 0 of the form's table is skipped, since status bytes are numbered from 1; the clamp
  // above keeps the count from going below 0 or past kMaxStatusBytes.
  layout.StatusBytes.assign(forms.StatusBytes.begin() + 1, forms.StatusBytes.begin() + 1 + count);
  // Rendering the 256 texts here lets a Full record append ready strings for its raw bytes instead
  // of running a picture for each one.
  for (int b = 0; b < 256; ++b) {
    const float value[] = {static_cast<float>(b)};
    util::At(layout.RawByteTexts, b) = uikit::RenderPicture(RawBytePicture(b), value).text;
  }
  for (int bit = 0; bit < 2; ++bit) {
    const float value[] = {static_cast<float>(bit)};
    util::At(layout.BitTexts, bit) = uikit::RenderPicture("#_,", value).text;
  }
  return layout;
}

DiskBufferTables MakeDiskBuffer(int size) {
  DiskBufferTables buffer;
  buffer.Size = std::max(size, 0);
  // One slot more than Size, for slot 0; a negative size still leaves that slot.
  const auto slots = static_cast<std::size_t>(buffer.Size) + 1;
  buffer.ElapsedTime.assign(slots, 0.0f);
  buffer.RawBytes.assign(slots, {});
  buffer.Values.assign(slots, {});
  return buffer;
}

void StoreRecord(DiskBufferTables& buffer, int slot, float elapsed, std::span<const float> values,
                 bool full) {
  util::At(buffer.ElapsedTime, slot) = elapsed;
  // A value past the end of the span reads as 0, so a short table fills the remaining columns with
  // zeros.
  auto at = [&](int index) {
    return static_cast<std::size_t>(index) < values.size() ? util::At(values, index) : 0.0f;
  };
  if (full) {
    auto& raw = util::At(buffer.RawBytes, slot);
    // The clamp comes before the narrowing cast, so a value of 40000 is stored as 32767 and does
    // not wrap to a negative number.
    for (int n = 1; n <= decode::kRawByteCount; ++n)
      util::At(raw, n) =
          static_cast<std::int16_t>(std::clamp(uikit::RoundToInt(at(n)), -32768, 32767));
  }
  auto& computed = util::At(buffer.Values, slot);
  for (int i = 1; i <= decode::kComputedValueCount; ++i)
    util::At(computed, i) = at(decode::kRawByteCount + i);
}

// For 5, the weights 128 to 8 are too large and give 0; weight 4 sets bit_work[3] and leaves 1,
// weight 2 gives 0, and weight 1 sets bit_work[1]. All eight entries are written on each call, so
// nothing remains from the byte before.
void SplitStatusByte(int value, std::array<int, 9>& bit_work) {
  int rest = value;
  for (int p = 1; p <= 8; ++p) {
    const int weight = 1 << (8 - p);
    if (weight <= rest) {
      util::At(bit_work, 9 - p) = 1;
      rest -= weight;
    } else {
      util::At(bit_work, 9 - p) = 0;
    }
  }
}

void AppendRecordText(std::string& out, const DiskBufferTables& buffer, int slot,
                      const RecordLayout& layout, std::array<int, 9>& bit_work) {
  // The elapsed picture brings its own comma, as do the raw byte and bit texts; only the computed
  // values need a separator added.
  AppendRendered(out, kElapsedPicture, util::At(buffer.ElapsedTime, slot));
  if (layout.Full) {
    const auto& raw = util::At(buffer.RawBytes, slot);
    for (int n = 1; n <= decode::kRawByteCount; ++n) {
      const int b = util::At(raw, n);
      // The table of ready texts covers 0 to 255 only, while a slot can hold any 16-bit number, so
      // the others are rendered one by one.
      if (b >= 0 && b <= 255)
        out += util::At(layout.RawByteTexts, b);
      else
        AppendRendered(out, RawBytePicture(b), static_cast<float>(b));
    }
    for (const int index : layout.StatusBytes) {
      // An unset or out-of-range index still writes eight "0," columns, so the record keeps the
      // number of fields its layout calls for.
      SplitStatusByte(index >= 1 && index <= decode::kRawByteCount ? util::At(raw, index) : 0,
                      bit_work);
      for (int j = 1; j <= 8; ++j) out += util::At(layout.BitTexts, util::At(bit_work, j));
    }
  }
  const auto& computed = util::At(buffer.Values, slot);
  for (int i = 1; i <= decode::kComputedValueCount; ++i) {
    const float value = util::At(computed, i);
    const std::string& picture = util::At(layout.Pictures, i);
    if (picture.empty())
      out += uikit::NumberText(value);
    else
      AppendRendered(out, picture, value);
    out += i < decode::kComputedValueCount ? "," : "\r\n";
  }
}

}  // namespace gmecm::logging
