#include "support/log_rig.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace gmecm::test {

LogRig::LogRig(const config::Settings& s, platform::LocalTime start)
    : settings(s), clock(start), ctx(settings, forms, values, clock, CycleTime, PaceClock, dir.path()) {
  ctx.ConvertDataPack = [this] { ++conversions; };
  ctx.form_dirs = {dir.path()};
  config::Settings copy = s;
  if (!config::SaveSettings(copy, dir.path()).ok())
    throw std::runtime_error("cannot save settings");
  if (const decode::EcmProfile* ecm = decode::FindEcmProfile(s.EcmType))
    WriteFixtureFormFile(dir.path(), ecm->Type);
}

std::string LogRig::Cycle(float seconds) {
  clock.Advance(static_cast<std::int64_t>(seconds * 1e6f));
  CycleTime = platform::SecondsSinceMidnight(clock);
  return logging::IsLogging(log) ? logging::LogRecord(log, ctx) : std::string();
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> CsvColumns(const std::string& line) {
  std::vector<std::string> columns;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    columns.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) return columns;
    start = comma + 1;
  }
}

}  // namespace gmecm::test
