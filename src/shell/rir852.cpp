// gmecm entry point.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/signals.hpp"
#include "shell/terminal_session.hpp"
#include "version.hpp"

namespace {

constexpr const char* kHelp =
    "Usage: gmecm [--version] [--help]\n"
    "\n"
    "Talks to 1986-92 GM engine computers over the ALDL serial line.\n"
    "Runs full-screen in a terminal of at least 80x25.\n"
    "\n"
    "  --version  print the version and exit\n"
    "  --help     print this text and exit\n"
    "\n"
    "Ctrl-C quits, Ctrl-Z suspends.\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("gmecm %s\n", gmecm::kVersionText);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    std::fprintf(stderr, "gmecm: unknown option \"%s\"\n%s", argv[i], kHelp);
    return 2;
  }
  std::setlocale(LC_ALL, "");
  gmecm::platform::InstallSignalHandlers();
  int status = 0;
  try {
    status = gmecm::shell::RunTerminalSession();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gmecm: %s\n", e.what());
    return 1;
  }
  gmecm::platform::ReraiseQuitSignal();
  return status;
}
