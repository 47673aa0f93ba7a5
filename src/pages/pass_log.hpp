#pragma once
// The pass log "passes.csv": one line per saved pass, appended, with a header line when the
// file starts. Lines end with CR LF and numbers are written through pictures, so the
// decimal point is a "." whatever the locale.

#include <filesystem>
#include <string>
#include <string_view>

#include "os/clock.hpp"
#include "os/files.hpp"
#include "pages/pass_calculator.hpp"

namespace gmecm::pages {

inline constexpr std::string_view kPassLogName = "passes.csv";
inline constexpr std::string_view kPassLogHeader =
    "Save Date/Time,60ft s,60mph s,1/8mi s,1/8mi mph,1/4mi s,1/4mi mph,1/4mi rpm,1/4mi TPS%\r\n";

// "mm-dd-yyyy hh:mm:ss," then results 1-6 in "###.##_,", result 7 in "####_,", result 8 in
// "###.#", and CR LF.
std::string PassLogLine(const PassResults& results, const os::Clock& clock);

// Appends the line of `results` to the pass log in `dir`, the header first when the log is
// empty or missing.
os::FileResult AppendPassLog(const std::filesystem::path& dir, const PassResults& results,
                             const os::Clock& clock);

// Deletes the pass log in `dir`; a missing log is no error.
os::FileResult DeletePassLog(const std::filesystem::path& dir);

}  // namespace gmecm::pages
