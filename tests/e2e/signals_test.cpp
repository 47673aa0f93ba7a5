// SIGTERM at a random moment on every screen and in every state the real binary can be
// in, offline and against the virtual ECM: the program ends by the signal, gives the
// terminal back as it found it, and leaves its files whole. Each case prints how long the
// program took to end ("signal latency"), which scripts/signals.sh gathers into figures;
// the test itself only asks that it ends, with a bound that catches a hang.
//
// The random moment comes from a fixed seed, printed; GMECM_SIGNAL_SEED gives another and
// GMECM_SIGNAL_ROUNDS more moments per case.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/settings.hpp"
#include "os/clock.hpp"
#include "support/app_session.hpp"
#include "support/emulator.hpp"
#include "support/monkey.hpp"
#include "support/pty.hpp"
#include "support/steady_time.hpp"
#include "support/temp_dir.hpp"

namespace gmecm {
namespace {

struct Step {
  const char* keys;   // typed at the terminal
  const char* shows;  // what the screen then shows
};

struct SignalCase {
  const char* name;
  bool ecm;  // against the virtual ECM, in ECM mode
  std::vector<Step> steps;
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) {
  return out << c.name;
}

constexpr const char* kMenu = "Make your choice ...";
constexpr const char* kLinkTest = "Keep pressing 1 until the program beeps";

const SignalCase kCases[] = {
    {"Splash", false, {{"", "Hit any key"}}},
    {"MainMenu", false, {{" ", kMenu}}},
    {"MainMenuHelpBox", false, {{" ", kMenu}, {"\x1bOP", "Choose one of the menu options"}}},
    {"CalendarPrompt", false, {{" ", kMenu}, {"\x1b[Z", "Insurt Date"}}},
    {"RawBytePage", false, {{" ", kMenu}, {"1", "Page 1/5"}}},
    {"RawBytePageLogging", false, {{" ", kMenu}, {"1", "Page 1/5"}, {"L", "saving to file"}}},
    {"BitStatusPage", false, {{" ", kMenu}, {"2", "Page 2/5"}}},
    {"CellPage", false, {{" ", kMenu}, {"3", "Fuel-trim cells by ECM cell"}}},
    {"SummaryPageLogging", false, {{" ", kMenu}, {"4", "Page 4/5"}, {"L", "saving to file"}}},
    {"PassPage", false, {{" ", kMenu}, {"5", "Page 5/5"}}},
    {"TroubleCodePage", false, {{" ", kMenu}, {"6", "Page 6/6"}}},
    {"ClearCodesQuestion",
     false,
     {{" ", kMenu}, {"6", "Page 6/6"}, {"C", "Clear the ECM's malfunction codes? (Y/N)"}}},
    {"DumpOfflineBox", false, {{" ", kMenu}, {"7", "Dumping data from ECM is only possible"}}},
    {"SettingsMenu", false, {{" ", kMenu}, {"8", "Make your choice and press ENTER"}}},
    {"SettingsEditor",
     false,
     {{" ", kMenu}, {"8", "Make your choice and press ENTER"}, {"1", "Data-Log Filename"}}},
    {"ColourEditor",
     false,
     {{" ", kMenu}, {"8", "Make your choice and press ENTER"}, {"2", "Common background"}}},
    {"ExitScreen", false, {{" ", kMenu}, {"9", "Thanks for using the program"}}},
    {"LinkTestScreen", true, {{" ", kMenu}, {"1", kLinkTest}}},
    {"RawBytePageOnTheLine", true, {{" ", kMenu}, {"1", kLinkTest}, {"1", "Page 1/5"}}},
    {"SummaryPageLoggingOnTheLine",
     true,
     {{" ", kMenu}, {"4", kLinkTest}, {"1", "Page 4/5"}, {"L", "saving to file"}}},
    {"TroubleCodePageOnTheLine", true, {{" ", kMenu}, {"6", kLinkTest}, {"1", "Page 6/6"}}},
    {"MemoryDumpPrompt", true, {{" ", kMenu}, {"7", kLinkTest}, {"1", "dumping EPROM"}}},
    {"MemoryDumpFromAPage",
     true,
     {{" ", kMenu}, {"1", kLinkTest}, {"1", "Page 1/5"}, {"D", "dumping EPROM"}}},
};

long FromEnvironment(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

// A program set up once for the ECM 730 (whose codes mode 10 clears), offline or not.
void PrepareDirectory(const test::TempDir& dir, bool ecm) {
  test::StoreSettledFiles(dir.path());
  const os::SystemClock clock;
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  settings.EcmType = 2;
  if (ecm) settings.EcmMode = 0;
  ASSERT_TRUE(config::SaveSettings(settings, dir.path()).ok());
}

class SigtermAt : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SigtermAt, EndsTheProgramWithTheTerminalAndFilesWhole) {
  const SignalCase& c = GetParam();
  if (c.ecm) NEED_EMULATOR();
  const auto seed = static_cast<std::uint32_t>(FromEnvironment("GMECM_SIGNAL_SEED", 852));
  std::seed_seq seq{seed, static_cast<std::uint32_t>(&c - kCases)};
  std::mt19937 random(seq);
  const long rounds = FromEnvironment("GMECM_SIGNAL_ROUNDS", 1);
  for (long round = 0; round < rounds; ++round) {
    const int delay_ms = static_cast<int>(random() % 400);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(delay_ms) +
                 " ms after the last step");
    test::TempDir dir;
    PrepareDirectory(dir, c.ecm);
    std::optional<test::Emulator> ecm;
    std::vector<std::string> args;
    if (c.ecm) {
      const std::string device = (dir / "ecm").string();
      ecm.emplace(std::vector<std::string>{"--ecm", "730", "--drive", "--stray-bytes", "2/9",
                                           "--link", device});
      args = {"--com1", device};
    }
    test::AppSession s(dir, args);
    for (const Step& step : c.steps) {
      s.Type(step.keys);
      ASSERT_TRUE(s.WaitFor(step.shows, 15000)) << step.shows << "\n" << s.Vt().Text();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));

    test::PtyProcess& program = s.Process();
    const std::int64_t sent = test::SteadyMs();
    program.Signal(SIGTERM);
    // Generous: it only catches a program that does not end.
    while (program.Running() && test::SteadyMs() - sent < 5000) program.Pump(1);
    const std::int64_t took = test::SteadyMs() - sent;
    const std::optional<int> status = program.WaitExit(0);
    ASSERT_TRUE(status.has_value()) << "still running 5 s after SIGTERM\n" << s.Vt().Text();
    std::printf("signal latency %s: %lld ms\n", c.name, static_cast<long long>(took));
    s.WaitFor("\x7f text that never shows", 0);  // the screen as the program left it
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << test::StatusText(*status);
    EXPECT_EQ(test::SttyText(program.SlaveTermios()), test::SttyText(program.InitialTermios()));
    EXPECT_FALSE(s.Vt().AltScreen()) << "back on the main screen";
    EXPECT_TRUE(s.Vt().CursorVisible());
    for (const std::string& problem : test::CheckProgramFiles(dir.path().string()))
      ADD_FAILURE() << problem;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, SigtermAt, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SignalCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace gmecm
