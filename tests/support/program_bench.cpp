/*
 * Stores settings and colour files in a directory, brings the bench's program to its started
 * state, and reads text back off the screen. Ready keeps files that already exist, so a test that
 * wants other settings stores them before calling it. Settings that cannot be saved and problems
 * reported while loading are thrown, which stops a test at its set-up and not at a later
 * comparison.
 */
#include "support/program_bench.hpp"

#include <stdexcept>

#include "logging/data_log.hpp"
#include "platform/files.hpp"
#include "shell/startup.hpp"
#include "uikit/colours.hpp"
#include "uikit/diversen.hpp"

namespace gmecm::test {

config::Settings ProgramBench::Defaults() const {
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  return settings;
}

void ProgramBench::StoreSettings(config::Settings settings) const {
  if (!config::SaveSettings(settings, dir.path()).ok())
    throw std::runtime_error("cannot store the settings");
}

void ProgramBench::StoreColours() const {
  WriteBytes(dir / uikit::kColourFileName, uikit::EncodeColourFile(uikit::kDefaultColours));
}

void ProgramBench::Ready() {
  if (!platform::FileExists(dir / config::kSettingsFileName)) StoreSettings(Defaults());
  if (!platform::FileExists(dir / uikit::kColourFileName)) StoreColours();
  shell::SetConstants(program);
  uikit::LoadColours(program.kit, program.ColourTable);
  logging::LogContext ctx = shell::LogContextOf(program);
  // Each step returns its problems as text, empty when there are none. The second runs even after
  // the first has failed, so the exception can name both.
  std::string problems = logging::LoadFormsAndOpenLog(program.log, ctx);
  problems += logging::AllocateDiskBuffer(program.log, ctx);
  if (!problems.empty()) throw std::runtime_error("not ready: " + problems);
}

void ProgramBench::InstallMouse() {
  program.kit.mouse.installed = true;
  uikit::MouseInit(program.kit);
}

void StoreSettledFiles(const std::filesystem::path& dir) {
  const platform::SystemClock clock;
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  if (!config::SaveSettings(settings, dir).ok()) throw std::runtime_error("cannot store settings");
  WriteBytes(dir / uikit::kColourFileName, uikit::EncodeColourFile(uikit::kDefaultColours));
}

std::string TextAt(const platform::TextScreen& screen, int row, int column, int length) {
  const std::string line = RowUtf8(screen, row);
  // RowUtf8 gives one code point per cell; cut by code points.
  std::string out;
  int cell = 0;
  for (std::size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    // The lead byte gives the length of the sequence: 0xE2, which starts a box-drawing character,
    // means 3 bytes, yet counts as one cell.
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    ++cell;
    // Cells count from 1, so column 3 with length 2 takes cells 3 and 4.
    if (cell >= column && cell < column + length) out += line.substr(i, n);
    i += n;
  }
  return out;
}

bool Shows(const platform::TextScreen& screen, const std::string& text) {
  return Find(screen, text).first != 0;
}

}  // namespace gmecm::test
