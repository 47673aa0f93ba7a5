#pragma once
// The program object: every piece of program-wide state, grouped by the room that
// owns it, and references to the platform services. main() builds it from the real
// terminal, keyboard, clock and speaker; tests build it on a headless screen.

#include <filesystem>
#include <string>

#include "config/settings.hpp"
#include "link/exchange.hpp"
#include "uikit/kit.hpp"

namespace gmecm::shell {

// Values fixed at start-up.
struct Constants {
  float VersionNumber = 0;
  std::string UpdateDate;
  float ValueCount = 0;
  float MaxLinkAttempts = 0;
  float HorsepowerTopSpeed = 0;     // mph
  float DrivelineEfficiency = 0;
  float EcmTypeCount = 0;
};

struct Program {
  Program(platform::TextScreen& screen, platform::Keyboard& keyboard, platform::Clock& clock,
          platform::Speaker& speaker, std::filesystem::path work_directory)
      : kit(screen, keyboard, clock, speaker), work_dir(std::move(work_directory)) {}

  uikit::Kit kit;
  // The scheme the program's own screens use.
  uikit::ColourRoles ColourTable = uikit::kDefaultColours;
  config::Settings settings;
  Constants constants;
  // The ECM link: its status, the serial port and the devices of COM1-COM4.
  link::LinkState link;
  // The directory the program's files live in (the current directory).
  std::filesystem::path work_dir;
};

}  // namespace gmecm::shell
