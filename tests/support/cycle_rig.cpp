#include "support/cycle_rig.hpp"

#include <stdexcept>

#include "decode/convert.hpp"
#include "support/log_rig.hpp"
#include "uikit/console.hpp"

namespace gmecm::test {

CycleRig::CycleRig(const config::Settings& s, platform::LocalTime start)
    : clock(start),
      settings(s),
      log_context(settings, forms, decode.ValueTable, clock, state.CycleTime, state.PaceClock),
      ctx(kit, colours, settings, state, decode, forms, log, log_context) {
  config::Settings copy = s;
  if (!config::SaveSettings(copy, dir.path()).ok())
    throw std::runtime_error("cannot save settings");
  if (s.EcmType >= 1 && s.EcmType <= 3)
    WriteFixtureFormFile(dir.path(), static_cast<logging::EcmType>(s.EcmType));
  log_context.dir = dir.path();
  log_context.form_dirs = {dir.path()};
  log_context.screen = &screen;
  log_context.ColourTable = &colours;
  log_context.PlotterActive = &state.PlotterActive;
  log_context.ConvertDataPack = [this] {
    decode::ConvertDataPack(decode, settings, state.PaceClock, ctx.horsepower);
  };
  ctx.RunExchange = [this] { return exchange ? exchange() : 0; };
  ctx.dir = dir.path();
  kit.ColourTable = colours;
  uikit::SetColour(kit, colours[uikit::role::J], colours[uikit::role::A]);
  screen.ClearScreen();
}

void CycleRig::Start() {
  const std::string problems = logging::LoadFormsAndOpenLog(log, log_context);
  if (!problems.empty()) throw std::runtime_error(problems);
  logging::AllocateDiskBuffer(log, log_context);
}

void CycleRig::Turn(float seconds) {
  link::AcquisitionCycle(ctx);
  clock.Advance(static_cast<std::int64_t>(static_cast<double>(seconds) * 1e6));
}

void CycleRig::Turns(float seconds, float total) {
  const std::int64_t end = clock.MonotonicMicros() + static_cast<std::int64_t>(total * 1e6);
  while (clock.MonotonicMicros() < end) Turn(seconds);
}

std::vector<std::string> CycleRig::LogLines(const std::string& name) const {
  return Lines(ReadText(dir / name));
}

int CycleRig::LogRecords(const std::string& name) const {
  int records = 0;
  const std::vector<std::string> lines = LogLines(name);
  for (std::size_t i = 2; i < lines.size(); ++i) records += lines[i].empty() ? 0 : 1;
  return records;
}

}  // namespace gmecm::test
