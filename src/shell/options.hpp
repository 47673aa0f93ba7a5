#pragma once
// Command-line options.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "peripherals/speaker.hpp"
#include "pictures/graphics_query.hpp"

namespace gmecm::shell {

struct Options {
  bool show_help = false;
  bool show_version = false;
  peripherals::SoundMode sound = peripherals::SoundMode::kTone;
  // Serial devices for ports 1-4; empty = the n-th serial device the system lists.
  std::array<std::string, 4> com_ports{};
  // Screen print destinations for printer ports 1-3; empty = the default.
  std::array<std::string, 3> printers{};
  // How the plotter's graphics screen is shown.
  pictures::GraphicsMode graphics = pictures::GraphicsMode::kAuto;
  // --replay LOG: the data log replayed instead of an ECM; --speed: times its pace.
  std::string replay;
  double replay_speed = 1;
  // --serve [ADDR:]PORT: the web dashboard beside the live pages; empty: none.
  std::string serve;
};

// Parses argv[1..]; on a mistake returns no options and puts the words in `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// The --help text.
std::string HelpText();
// The --version text: the version, and what this build was made without (sound, sixel
// pictures, the window), one line each.
std::string VersionText();

// For the option parsers of gmecm and its commands: "--name VALUE" or "--name=VALUE" at
// args[i], with i advanced past the value; false with the words in `error` when the value
// is missing or empty.
bool TakeOptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                     std::string& value, std::string& error);
// Whether `arg` is the option `name`, alone or as "name=...".
bool OptionMatches(const std::string& arg, const std::string& name);

// What TakeLinkOption made of args[i].
enum class LinkOption { kOther, kTaken, kMistake };

// The options of the link that gmecm log and gmecm doctor share, at args[i]: --com1 PATH
// (into `com1`) and --ecm TYPE, TYPE 165, 730 or lt1 (the EcmType 1, 2 or 3 into
// `ecm_type`), or auto where the command has an `ecm_auto` (true, `ecm_type` emptied; any
// other type sets it false). kOther for any other option; kMistake with the words in
// `error`; i is advanced past a value taken.
LinkOption TakeLinkOption(const std::vector<std::string>& args, std::size_t& i, std::string& com1,
                          std::optional<float>& ecm_type, bool* ecm_auto, std::string& error);

}  // namespace gmecm::shell
