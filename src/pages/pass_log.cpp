/*
 * Formats the results of a pass as one clock-stamped CSV line, and appends that line to the log or
 * deletes the log.
 */
#include "pages/pass_log.hpp"

#include "os/text_log.hpp"
#include "uikit/picture.hpp"

namespace gmecm::pages {

std::string PassLogLine(const PassResults& r, const os::Clock& clock) {
  std::string line = os::DateText(clock) + " " + os::TimeText(clock) + ",";
  // The fields follow the column order of kPassLogHeader, so the two must change together. A mark
  // that was not reached is still written, as its 0.
  line +=
      uikit::Picture("###.##_,", {r[k60FtTime], r[k60MphTime], r[kEighthMileTime],
                                  r[kEighthMileSpeed], r[kQuarterMileTime], r[kQuarterMileSpeed]});
  line += uikit::Picture("####_,", {r[kQuarterMileRpm]});
  line += uikit::Picture("###.#", {r[kQuarterMileTps]});
  line += "\r\n";
  return line;
}

os::FileResult AppendPassLog(const std::filesystem::path& dir, const PassResults& results,
                             const os::Clock& clock) {
  return os::AppendToFile(dir / kPassLogName, os::FileKind::kPassLog, PassLogLine(results, clock),
                          kPassLogHeader);
}

os::FileResult DeletePassLog(const std::filesystem::path& dir) {
  os::FileResult r = os::RemoveFile(dir / kPassLogName);
  // Only "not found" is replaced by a default result; another failure reaches the caller.
  return r.NotFound() ? os::FileResult{} : r;
}

}  // namespace gmecm::pages
