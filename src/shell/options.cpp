/*
 * Turns command-line arguments into an Options value, or into a message that says what is wrong
 * with them. ParseOptions walks the list with one index, which TakeOptionValue moves on when a
 * value stands in an argument of its own, so "--name value" and "--name=value" both work.
 * TakeLinkOption does the same for --com1 and --ecm on behalf of a caller with its own loop. The
 * version and help texts are built here too.
 */
#include "shell/options.hpp"

#include <charconv>

#include "dashboard/dashboard.hpp"
#include "link/replay_source.hpp"
#include "version.hpp"

namespace gmecm::shell {
// Leaves `i` on the last argument used, so the caller's own ++i reaches the next option:
// "--com1=/dev/ttyS0" leaves it alone, "--com1 /dev/ttyS0" moves it by one. A separate value is
// taken whatever it looks like, even if it starts with dashes. On false, `error` is set and
// `value` may already be overwritten.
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
  // Catches both "--com1=" and a separate argument that is empty, so success means a non-empty
  // value.
  if (value.empty()) {
    error = "option " + name + " needs a value";
    return false;
  }
  return true;
}

// The "=" is part of the comparison, so "--ecmx" does not pass for "--ecm". An argument shorter
// than the name merely compares unequal.
bool OptionMatches(const std::string& arg, const std::string& name) {
  return arg == name || arg.compare(0, name.size() + 1, name + "=") == 0;
}

// kOther means nothing was touched, so the caller can try its own options on the same argument;
// kMistake comes with `error` filled in. A null `ecm_auto` says that the caller does not offer
// "auto".
LinkOption TakeLinkOption(const std::vector<std::string>& args, std::size_t& i, std::string& com1,
                          std::optional<float>& ecm_type, bool* ecm_auto, std::string& error) {
  const std::string& arg = args[i];
  std::string value;
  if (OptionMatches(arg, "--com1")) {
    if (!TakeOptionValue(args, i, "--com1", value, error)) return LinkOption::kMistake;
    com1 = value;
    return LinkOption::kTaken;
  }
  if (!OptionMatches(arg, "--ecm")) return LinkOption::kOther;
  if (!TakeOptionValue(args, i, "--ecm", value, error)) return LinkOption::kMistake;
  // With a null `ecm_auto` the word falls through to the error below, whose list then leaves
  // "auto" out.
  if (value == "auto" && ecm_auto != nullptr) {
    *ecm_auto = true;
    ecm_type.reset();
    return LinkOption::kTaken;
  }
  if (value == "165") {
    ecm_type = 1;
  } else if (value == "730") {
    ecm_type = 2;
  } else if (value == "lt1" || value == "LT1") {
    ecm_type = 3;
  } else {
    error = std::string("--ecm takes 165, 730") + (ecm_auto ? ", lt1 or auto" : " or lt1") +
            ", not '" + value + "'";
    return LinkOption::kMistake;
  }
  // The last --ecm wins: "--ecm auto --ecm 730" ends with the flag off and type 2, just as "auto"
  // clears an earlier type.
  if (ecm_auto != nullptr) *ecm_auto = false;
  return LinkOption::kTaken;
}

// Stops at the first mistake and returns nullopt with `error` set. Help and version only set
// flags, so a bad option after them still fails. A repeated option replaces its earlier value.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  // Remembered apart from the speed itself, since a given speed may equal the default.
  bool speed_given = false;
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
      // The accepted words come from GraphicsModeName, but the message below spells them out by
      // hand: a new mode has to be added to both.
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
    } else if (OptionMatches(arg, "--serve")) {
      if (!TakeOptionValue(args, i, "--serve", value, error)) return std::nullopt;
      // Parsed only to check it and get the error text; the option keeps the words as typed.
      if (!dashboard::ParseServeAddress(value, error)) return std::nullopt;
      options.serve = value;
    } else if (arg.size() >= 6 && arg.compare(0, 5, "--com") == 0 && arg[5] >= '1' &&
               arg[5] <= '4' && OptionMatches(arg, arg.substr(0, 6))) {
      // The name is the first six characters, digit included. The size test in the condition
      // guards arg[5], and OptionMatches turns away "--com12".
      const std::string name = arg.substr(0, 6);
      if (!TakeOptionValue(args, i, name, value, error)) return std::nullopt;
      // Ports count from 1 and the array from 0: "--com3" gives '3' - '1' = 2.
      options.com_ports[static_cast<std::size_t>(name[5] - '1')] = value;
    } else if (arg.size() >= 6 && arg.compare(0, 5, "--lpt") == 0 && arg[5] >= '1' &&
               arg[5] <= '3' && OptionMatches(arg, arg.substr(0, 6))) {
      const std::string name = arg.substr(0, 6);
      if (!TakeOptionValue(args, i, name, value, error)) return std::nullopt;
      options.printers[static_cast<std::size_t>(name[5] - '1')] = value;
    } else if (OptionMatches(arg, "--replay")) {
      // Goes straight into the options: as an empty value is refused, an empty `replay` after the
      // loop means the option was not given.
      if (!TakeOptionValue(args, i, "--replay", options.replay, error)) return std::nullopt;
    } else if (OptionMatches(arg, "--speed")) {
      if (!TakeOptionValue(args, i, "--speed", value, error)) return std::nullopt;
      double speed = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), speed);
      // The whole text must be used up, so "2x" is refused. The range test is written as a
      // negation so that "nan", which from_chars accepts, fails it as well.
      if (ec != std::errc() || end != value.data() + value.size() ||
          !(speed >= link::kSlowestReplay && speed <= link::kFastestReplay)) {
        error = "--speed takes a number from 0.0625 to 64, not '" + value + "'";
        return std::nullopt;
      }
      speed_given = true;
      options.replay_speed = speed;
    } else {
      error = "unknown option '" + arg + "'";
      return std::nullopt;
    }
  }
  // Checked after the loop because --speed may stand before --replay.
  if (speed_given && options.replay.empty()) {
    error = "--speed goes with --replay LOG.csv";
    return std::nullopt;
  }
  return options;
}

// Adds the second line only when a feature is missing. Without ALSA and SDL2 it reads "built
// without sound (ALSA: the bell instead), the picture window (SDL2)". The GMECM_HAS_ macros are
// used as expressions, so each must be defined as a number, 0 included.
std::string VersionText() {
  std::string text = std::string("gmecm ") + kVersionText + "\n";
  std::string without;
  auto lacks = [&without](bool has, const char* what) {
    if (!has) without += std::string(without.empty() ? "" : ", ") + what;
  };
  lacks(GMECM_HAS_SOUND != 0, "sound (ALSA: the bell instead)");
  lacks(GMECM_HAS_SIXEL != 0, "sixel pictures (libsixel)");
  lacks(GMECM_HAS_WINDOW != 0, "the picture window (SDL2)");
  lacks(GMECM_HAS_SERVE != 0, "the web dashboard (Boost.Beast)");
  if (!without.empty()) text += "built without " + without + "\n";
  return text;
}

// The speed range is written out here and in ParseOptions' error text; both must follow
// link::kSlowestReplay and link::kFastestReplay if those change.
std::string HelpText() {
  return "Usage: gmecm [OPTION]...\n"
         "       gmecm --replay LOG.csv [--speed X]   (a data log through the pages)\n"
         "       gmecm log [OPTION]...   (the data log without a terminal: gmecm log --help)\n"
         "       gmecm doctor [--com1 PATH]  (what stands between it and the ECM, step by\n"
         "                                    step: gmecm doctor --help)\n"
         "       gmecm export LOG.csv... [-o OUT] [--format csv|msl]  (tidy copies of data\n"
         "                                            logs: gmecm export --help)\n"
         "       gmecm plot LOG.csv... [--png OUT.png]  (the whole of a data log as a\n"
         "                                            picture: gmecm plot --help)\n"
         "       gmecm cells LOG.csv...  (the fuel-trim cells of data logs: gmecm cells --help)\n"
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
         "  --replay LOG.csv            run the pages on a data log instead of an ECM, at\n"
         "                              the pace it was recorded: F5 pauses and resumes,\n"
         "                              F6 steps one record, F7 halves, F8 doubles the speed\n"
         "  --speed X                   replay at X times the recorded pace (0.0625 to 64)\n"
         "  --serve [ADDR:]PORT         serve a live dashboard and the logs to a browser,\n"
         "                              read-only (ADDR defaults to 127.0.0.1)\n"
         "  -h, --help                  show this help and exit\n"
         "  -V, --version               show the version and exit\n";
}

}  // namespace gmecm::shell
