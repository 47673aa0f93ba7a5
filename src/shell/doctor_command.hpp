#pragma once
// `gmecm doctor`: the link's checks (link/doctor) on the real port, one line each on
// stdout, without a terminal. The settings come from DEFAULT.DAT in the current folder
// (the defaults where there is none; nothing is written), --com1 and --ecm replacing
// theirs. Exit 0 when data packs flow, 1 when a check failed, 2 for a mistake in the
// options.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace gmecm::shell {

struct DoctorOptions {
  std::string com1;               // COM1's device; empty: the settings' port
  std::optional<float> ecm_type;  // EcmType
  double pack_seconds = 10;       // how long the pack check counts
  bool show_help = false;
};

inline constexpr int kDoctorExitOk = 0;
inline constexpr int kDoctorExitFailed = 1;
inline constexpr int kDoctorExitUsage = 2;

std::optional<DoctorOptions> ParseDoctorOptions(const std::vector<std::string>& args,
                                                std::string& error);
std::string DoctorHelpText();

// Runs the checks on the real clock and serial port; the lines go to `out`.
int RunDoctorCommand(const DoctorOptions& options, std::FILE* out);

}  // namespace gmecm::shell
