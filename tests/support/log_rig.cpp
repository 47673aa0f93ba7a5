/*
 * Builds the data log's surroundings on real files in the constructor, then steps time and the log
 * together, one Cycle call per reading.
 */
#include "support/log_rig.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace gmecm::test {

LogRig::LogRig(const config::Settings& s, platform::LocalTime start)
    : settings(s),
      clock(start),
      ctx(settings, forms, values, clock, CycleTime, PaceClock, dir.path()) {
  ctx.ConvertDataPack = [this] { ++conversions; };
  ctx.form_dirs = {dir.path()};
  config::Settings copy = s;
  if (!config::SaveSettings(copy, dir.path()).ok())
    throw std::runtime_error("cannot save settings");
  // A type without a profile gets no form file.
  if (const decode::EcmProfile* ecm = decode::FindEcmProfile(s.EcmType))
    WriteFixtureFormFile(dir.path(), ecm->Type);
}

std::string LogRig::Cycle(float seconds) {
  clock.Advance(static_cast<std::int64_t>(seconds * 1e6f));
  // Read after the advance, so that CycleTime includes this step.
  CycleTime = platform::SecondsSinceMidnight(clock);
  return logging::IsLogging(log) ? logging::LogRecord(log, ctx) : std::string();
}

}  // namespace gmecm::test
