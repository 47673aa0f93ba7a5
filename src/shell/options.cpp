#include "shell/options.hpp"

namespace gmecm::shell {
bool TakeOptionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                     std::string& value, std::string& error) {
  const std::string& arg = args[i];
  if (arg.size() > name.size() && arg.compare(0, name.size() + 1, name + "=") == 0) {
    value = arg.substr(name.size() + 1);
  } else if (i + 1 < args.size()) {
    value = args[++i];
  } else {
    error = "option " + name + " needs a value";
    return false;
  }
  if (value.empty()) {
    error = "option " + name + " needs a value";
    return false;
  }
  return true;
}

bool OptionMatches(const std::string& arg, const std::string& name) {
  return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string value;
    if (arg == "-h" || arg == "--help") {
      options.show_help = true;
    } else if (arg == "-V" || arg == "--version") {
      options.show_version = true;
    } else if (OptionMatches(arg, "--sound")) {
      if (!TakeOptionValue(args, i, "--sound", value, error)) return std::nullopt;
      if (value == "tone") {
        options.sound = peripherals::SoundMode::kTone;
      } else if (value == "bell") {
        options.sound = peripherals::SoundMode::kBell;
      } else if (value == "off") {
        options.sound = peripherals::SoundMode::kOff;
      } else {
        error = "--sound takes tone, bell or off, not '" + value + "'";
        return std::nullopt;
      }
    } else if (OptionMatches(arg, "--graphics")) {
      if (!TakeOptionValue(args, i, "--graphics", value, error)) return std::nullopt;
      bool known = false;
      for (const pictures::GraphicsMode mode :
           {pictures::GraphicsMode::kAuto, pictures::GraphicsMode::kSixel,
            pictures::GraphicsMode::kKitty, pictures::GraphicsMode::kWindow,
            pictures::GraphicsMode::kText}) {
        if (value == pictures::GraphicsModeName(mode)) {
          options.graphics = mode;
          known = true;
        }
      }
      if (!known) {
        error = "--graphics takes auto, sixel, kitty, window or text, not '" + value + "'";
        return std::nullopt;
      }
    } else if (arg.size() >= 6 && arg.compare(0, 5, "--com") == 0 && arg[5] >= '1' &&
               arg[5] <= '4' && OptionMatches(arg, arg.substr(0, 6))) {
      const std::string name = arg.substr(0, 6);
      if (!TakeOptionValue(args, i, name, value, error)) return std::nullopt;
      options.com_ports[static_cast<std::size_t>(name[5] - '1')] = value;
    } else if (arg.size() >= 6 && arg.compare(0, 5, "--lpt") == 0 && arg[5] >= '1' &&
               arg[5] <= '3' && OptionMatches(arg, arg.substr(0, 6))) {
      const std::string name = arg.substr(0, 6);
      if (!TakeOptionValue(args, i, name, value, error)) return std::nullopt;
      options.printers[static_cast<std::size_t>(name[5] - '1')] = value;
    } else {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  return options;
}

std::string HelpText() {
  return "Usage: gmecm [OPTION]...\n"
         "       gmecm log [OPTION]...   (the data log without a terminal: gmecm log --help)\n"
         "       gmecm doctor [--com1 PATH]  (what stands between it and the ECM, step by\n"
         "                                    step: gmecm doctor --help)\n"
         "       gmecm export LOG.csv [-o OUT.csv]   (a tidy copy of a data log)\n"
         "       gmecm plot LOG.csv [--png OUT.png]  (a data log's plot as a picture:\n"
         "                                            gmecm plot --help)\n"
         "Diagnostic and data-logging program for 1986-92 GM engine computers (ECM 165,\n"
         "ECM 730, '93 LT1) over the 8192-baud ALDL serial line. It runs full-screen in a\n"
         "terminal of at least 80x25 and keeps its settings (DEFAULT.DAT), colours\n"
         "(KLEUR.TAB) and data logs in the current directory.\n"
         "\n"
         "Options:\n"
         "  --com1 PATH .. --com4 PATH  serial device for port 1-4 (default: the n-th serial\n"
         "                              device found, USB adapters first)\n"
         "  --lpt1 DEST .. --lpt3 DEST  where screen prints (Shift+F1..F3) go: cups,\n"
         "                              cups:QUEUE, a device path, or file:PATH\n"
         "                              (default: LPT1 is the default CUPS queue)\n"
         "  --sound MODE                tone (sound card), bell (terminal bell) or off\n"
         "  --graphics MODE             how the plotter shows its pictures: auto (the best\n"
         "                              the terminal can do), sixel, kitty, window (a\n"
         "                              window of its own) or text (braille characters)\n"
         "  -h, --help                  show this help and exit\n"
         "  -V, --version               show the version and exit\n";
}

}  // namespace gmecm::shell
