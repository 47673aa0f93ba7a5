// gmecm: diagnostic and data-logging program for 1986-92 GM engine computers.
#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/keyboard.hpp"
#include "platform/signals.hpp"
#include "platform/speaker.hpp"
#include "platform/terminal.hpp"
#include "platform/text_screen.hpp"
#include "shell/options.hpp"
#include "shell/program.hpp"
#include "shell/startup.hpp"
#include "version.hpp"

namespace {

int Run(const gmecm::shell::Options& options) {
  using namespace gmecm;
  platform::SystemClock clock;
  platform::TextScreen screen;
  platform::Terminal terminal(screen, clock);
  platform::Keyboard keyboard(terminal);
  const std::unique_ptr<platform::Speaker> speaker =
      platform::MakeSpeaker(options.sound, &platform::Terminal::RingBell, &terminal, clock);
  shell::Program program(screen, keyboard, clock, *speaker, std::filesystem::current_path());
  program.link.ComDevices = options.com_ports;
  shell::StartUp(program);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto options =
      gmecm::shell::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "gmecm: %s\nTry 'gmecm --help' for more information.\n", error.c_str());
    return 2;
  }
  if (options->show_help) {
    std::fputs(gmecm::shell::HelpText().c_str(), stdout);
    return 0;
  }
  if (options->show_version) {
    std::printf("gmecm %s\n", gmecm::kVersionText);
    return 0;
  }
  std::setlocale(LC_ALL, "");
  gmecm::platform::InstallSignalHandlers();
  int status = 0;
  try {
    status = Run(*options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gmecm: %s\n", e.what());
    return 1;
  }
  gmecm::platform::ReraiseQuitSignal();
  return status;
}
