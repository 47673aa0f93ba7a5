#include "pages/pass_log.hpp"

#include "platform/text_log.hpp"
#include "uikit/picture.hpp"

namespace gmecm::pages {

std::string PassLogLine(const PassResults& r, const platform::Clock& clock) {
  std::string line = platform::DateText(clock) + " " + platform::TimeText(clock) + ",";
  line +=
      uikit::Picture("###.##_,", {r[k60FtTime], r[k60MphTime], r[kEighthMileTime],
                                  r[kEighthMileSpeed], r[kQuarterMileTime], r[kQuarterMileSpeed]});
  line += uikit::Picture("####_,", {r[kQuarterMileRpm]});
  line += uikit::Picture("###.#", {r[kQuarterMileTps]});
  line += "\r\n";
  return line;
}

platform::FileResult AppendPassLog(const std::filesystem::path& dir, const PassResults& results,
                                   const platform::Clock& clock) {
  return platform::AppendToFile(dir / kPassLogName, platform::FileKind::kPassLog,
                                PassLogLine(results, clock), kPassLogHeader);
}

platform::FileResult DeletePassLog(const std::filesystem::path& dir) {
  platform::FileResult r = platform::RemoveFile(dir / kPassLogName);
  return r.NotFound() ? platform::FileResult{} : r;
}

}  // namespace gmecm::pages
