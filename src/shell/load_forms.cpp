#include "shell/load_forms.hpp"

#include <span>

#include "config/settings.hpp"
#include "decode/data_pack.hpp"
#include "logging/log_name.hpp"
#include "shell/settings_editor.hpp"

namespace gmecm::shell {

std::string LoadFormsAndOpenLog(Program& program, logging::LogContext& ctx,
                                const std::function<void(config::Settings&)>& adjust) {
  std::string problems;
  logging::RestartLogClock(program.log, ctx);
  if (const config::SettingsFileResult r = config::LoadSettings(ctx.settings, ctx.dir); !r.ok())
    AddProblems(problems, r.Message());
  if (adjust) adjust(ctx.settings);
  ReplaySettings(program, ctx.settings);
  const std::string limits = SettingsLimitsText(KeepSettingsInLimits(ctx.settings));
  if (limits != program.settings_limits_said) AddProblems(problems, limits);
  program.settings_limits_said = limits;
  // The naming step deletes a leftover it takes: never while another instance logs here.
  if (!ctx.settings.LogFileName.empty() &&
      logging::LockFolder(program.log, ctx) != os::FolderLockState::kHeldElsewhere)
    AddProblems(problems, logging::ChooseLogFileName(ctx.settings, ctx.dir, ctx.clock));
  AddProblems(problems, logging::LoadFormsOfEcmType(ctx));
  // The pack the values stand for, in the units just read; no speed sample (no new pack).
  decode::DecodeDataPackAgain(
      program.decode, std::span<const int>(program.forms.StatusBytes).subspan(1), program.settings);
  AddProblems(problems, logging::OpenDataLog(program.log, ctx));
  logging::UnlockFolderUnlessLogOpen(program.log);
  return problems;
}

std::string LoadFormsAndOpenLog(Program& program) {
  logging::LogContext ctx = LogContextOf(program);
  return LoadFormsAndOpenLog(program, ctx);
}

}  // namespace gmecm::shell
