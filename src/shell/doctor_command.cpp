/*
 * Reads the doctor's options, builds a program with no sound and runs the link checks on its
 * exchange context. Settings are layered in a fixed order: the stored file, the defaults when no
 * ECM type is stored, then the options. The checks hand back one line at a time through a
 * callback, and their result becomes the exit status.
 */
#include "shell/doctor_command.hpp"

#include <filesystem>
#include <memory>
#include <system_error>

#include "config/settings.hpp"
#include "decode/ecm_profile.hpp"
#include "keys/keyboard.hpp"
#include "keys/sleeping_input.hpp"
#include "link/doctor.hpp"
#include "os/clock.hpp"
#include "peripherals/speaker.hpp"
#include "shell/cycle_wiring.hpp"
#include "shell/options.hpp"
#include "shell/program.hpp"
#include "shell/startup.hpp"
#include "util/printable.hpp"
#include "video/text_screen.hpp"

namespace gmecm::shell {

// Returns nothing, with the reason in error, at the first mistake. The help flag does not end the
// loop, so a mistake after it is still reported.
std::optional<DoctorOptions> ParseDoctorOptions(const std::vector<std::string>& args,
                                                std::string& error) {
  DoctorOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    if (arg == "-h" || arg == "--help") {
      o.show_help = true;
    } else if (const LinkOption link = TakeLinkOption(args, i, o.com1, o.ecm_type, nullptr, error);
               link != LinkOption::kOther) {
      if (link == LinkOption::kMistake) return std::nullopt;
    } else if (OptionMatches(arg, "--seconds")) {
      if (!TakeOptionValue(args, i, "--seconds", value, error)) return std::nullopt;
      std::size_t used = 0;
      double seconds = 0;
      try {
        seconds = std::stod(value, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      // The whole value must be a number: "10s" stops after 2 of 3 characters and is refused. When
      // stod throws, seconds stays 0 and fails the range. The negated test also refuses NaN, for
      // which every comparison is false.
      if (used != value.size() || !(seconds >= 1 && seconds <= 600)) {
        error = "--seconds takes 1 to 600, not '" + value + "'";
        return std::nullopt;
      }
      o.pack_seconds = seconds;
    } else {
      error = "unknown option '" + arg + "' for doctor";
      return std::nullopt;
    }
  }
  return o;
}

std::string DoctorHelpText() {
  return "Usage: gmecm doctor [OPTION]...\n"
         "Checks the way to the ECM step by step and prints one line each, with what to\n"
         "do: the device opens, the driver gave 8192 baud, the adapter's latency, the\n"
         "echo, the ECM's answer (the other ECM types are tried when the chosen one does\n"
         "not answer), other modules' chatter, and good data packs a second against what\n"
         "the wire carries. Settings come from DEFAULT.DAT in the current folder.\n"
         "\n"
         "Options:\n"
         "  --com1 PATH      serial device of the ALDL adapter (default: COM port of the\n"
         "                   settings, the n-th serial device found)\n"
         "  --ecm TYPE       165, 730 or lt1 (default: the settings')\n"
         "  --seconds N      how long the data packs are counted, 1 to 600 (default 10)\n"
         "  -h, --help       show this help and exit\n"
         "\n"
         "Exit status: 0 when data packs flow, 1 when a check failed, 2 for a mistake in\n"
         "the options.\n";
}

int RunDoctorCommand(const DoctorOptions& options, std::FILE* out) {
  os::SystemClock clock;
  video::TextScreen screen;
  keys::SleepingInput input;
  keys::Keyboard keyboard{input};
  const std::unique_ptr<peripherals::Speaker> speaker =
      peripherals::MakeSpeaker(peripherals::SoundMode::kOff, nullptr, nullptr, clock);
  Program program(screen, keyboard, clock, *speaker, std::filesystem::current_path());
  SetConstants(program);
  CycleWiring wiring(program);
  config::Settings& settings = program.settings;
  std::error_code ec;
  // Only read: a folder without settings keeps having none.
  if (std::filesystem::exists(config::SettingsFilePath(program.work_dir()), ec)) {
    // A settings file that fails to load gives a note and not an exit, so the link is still
    // checked.
    if (const config::SettingsFileResult r = config::LoadSettings(settings, program.work_dir());
        !r.ok())
      std::fprintf(out, "note    settings: %s: the defaults are used\n",
                   util::Printable(r.Message()).c_str());
  }
  // Must stand before the options below, or the defaults would overwrite what the user gave.
  if (decode::NoEcmTypeStored(settings.EcmType)) config::LoadDefaultSettings(settings, clock);
  settings.EcmMode = 0;
  if (options.ecm_type) settings.EcmType = *options.ecm_type;
  // The two assignments belong together: port 1 is entry 0 of the device list, so the path given
  // is used whatever port was stored.
  if (!options.com1.empty()) {
    settings.ComPort = 1;
    program.link.ComDevices[0] = options.com1;
  }
  const link::DoctorResult result =
      link::RunDoctor(wiring.exchange, options.pack_seconds, [out](const link::DoctorLine& line) {
        std::fprintf(out, "%s\n", util::Printable(link::DoctorLineText(line)).c_str());
        // Flushed line by line, so that each result shows while the later checks still run, even
        // when the output is a pipe.
        std::fflush(out);
      });
  link::ClosePort(program.link);
  return result.data_flows ? kDoctorExitOk : kDoctorExitFailed;
}

}  // namespace gmecm::shell
