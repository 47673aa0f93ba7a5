#include "shell/program.hpp"

#include "decode/ecm_profile.hpp"
#include "keys/keyboard.hpp"
#include "shell/load_forms.hpp"
#include "shell/main_menu.hpp"
#include "shell/startup.hpp"
#include "uikit/func2.hpp"
#include "uikit/hotkeys.hpp"
#include "uikit/message_fit.hpp"

namespace gmecm::shell {

logging::LogContext LogContextOf(Program& program) {
  return logging::LogContext(program.settings, program.forms, program.decode.ValueTable,
                             program.kit.clock, program.pages.CycleTime, program.pages.PaceClock,
                             program.work_dir());
}

void ReplaySettings(const Program& program, config::Settings& settings) {
  if (!program.replay) return;
  if (decode::NoEcmTypeStored(settings.EcmType))
    config::LoadDefaultSettings(settings, program.kit.clock);
  settings.EcmType = static_cast<float>(program.replay->Profile().Type);
  settings.EcmMode = 0;
  settings.LogSize = program.replay->Full() ? 1 : 0;
}

config::Settings SettingsToSave(const Program& program) {
  config::Settings settings = program.settings;
  if (!program.replay) return settings;
  config::Settings stored;
  // A file that cannot be read keeps nothing to put back: no settings are stored (0).
  if (!config::LoadSettings(stored, program.work_dir()).ok()) stored = config::Settings();
  settings.EcmType = stored.EcmType;
  settings.EcmMode = stored.EcmMode;
  settings.LogSize = stored.LogSize;
  return settings;
}

void ApplyOptions(Program& program, const Options& options, bool mouse) {
  for (std::size_t port = 0; port < options.printers.size(); ++port) {
    if (!options.printers[port].empty()) program.kit.printers[port] = options.printers[port];
  }
  program.kit.mouse.installed = mouse;
  uikit::InstallHotKeys(program.kit);
}

void ShowProblems(Program& program, const std::string& words) {
  if (words.empty()) return;
  program.kit.MessageText = uikit::PlainText(words);
  uikit::ShowMessage(program.kit, uikit::MessageKind::kFault);
}

void AddProblems(std::string& words, const std::string& more) {
  if (more.empty()) return;
  if (!words.empty()) words += '\r';
  words += more;
}

std::string ShutDown(Program& program) {
  logging::LogContext ctx = LogContextOf(program);
  std::string problems;
  // The quit came while something waited, not with a new data pack: the closing record
  // replaces the newest buffered one instead of repeating it. A program that quits prepares
  // no next log (the settings rewritten and synced, the form file read): the next start
  // names it, and the quit is not kept waiting on the disk.
  if (logging::IsLogging(program.log))
    AddProblems(problems, logging::StopLogging(
                              program.log, ctx, [] { return std::string(); },
                              logging::StopKey::kBeforeNewPack));
  AddProblems(problems, logging::CloseDataLog(program.log));
  link::ClosePort(program.link);
  return problems;
}

std::string RunUntilQuit(Program& program, const std::function<void()>& screens) {
  try {
    screens();
  } catch (const keys::QuitRequest&) {
    return ShutDown(program);
  }
  return {};
}

std::string RunProgram(Program& program) {
  return RunUntilQuit(program, [&program] {
    StartUp(program);
    MainMenu(program);
  });
}

}  // namespace gmecm::shell
