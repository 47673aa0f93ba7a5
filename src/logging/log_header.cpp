/*
 * Builds the two lines that open a data log. LogReader takes the start time from fixed positions
 * in the first and checks each record's field count against the names in the second, so the layout
 * here and the reading there must change together.
 */
#include "logging/log_header.hpp"

#include <algorithm>

#include "util/one_based.hpp"

namespace gmecm::logging {

std::string HeaderLabel(std::string_view label) {
  const std::size_t first = label.find_first_not_of(' ');
  if (first == 0) return std::string(label);
  if (first == std::string_view::npos) return label.empty() ? std::string() : std::string(" ");
  return " " + std::string(label.substr(first));
}

std::string HeaderLine1(std::string_view date, std::string_view time, const decode::EcmProfile* ecm,
                        bool full) {
  std::string line = "Date :";
  line += date;
  line += " Time :";
  line += time;
  line += ", ";
  if (ecm != nullptr) {
    line += ecm->ShortName;
    line += ", ";
  }
  line += full ? "big" : "small";
  line += "\r\n";
  return line;
}

std::string HeaderLine2(const FormTables& forms, int status_byte_count, bool full) {
  std::string line = "Elapsed(s),";
  if (full) {
    for (int n = 1; n <= decode::kRawByteCount; ++n) {
      line += util::At(forms.RawByteNames, n);
      line += ',';
    }
    // The clamp keeps k within the table: -1 gives no bit columns, 25 gives those of
    // kMaxStatusBytes.
    const int count = std::clamp(status_byte_count, 0, kMaxStatusBytes);
    for (int k = 1; k <= count; ++k) {
      for (const std::string& name : util::At(forms.BitNames, k)) {
        line += name;
        line += ',';
      }
    }
  }
  for (int v = decode::kFirstComputedValue; v <= decode::kValueCount; ++v) {
    line += HeaderLabel(util::At(forms.ValueLabels, v));
    // The last label takes the line end instead of a comma; a trailing comma would read back as
    // one more, nameless column.
    line += v < decode::kValueCount ? "," : "\r\n";
  }
  return line;
}

}  // namespace gmecm::logging
