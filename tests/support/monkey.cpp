#include "support/monkey.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <filesystem>
#include <random>
#include <type_traits>

#include "config/settings.hpp"
#include "keys/key_decoder.hpp"
#include "os/files.hpp"
#include "os/signals.hpp"
#include "plotter/log_loader.hpp"
#include "shell/options.hpp"
#include "shell/program.hpp"
#include "shell/settings_editor.hpp"
#include "support/program_fixture.hpp"
#include "support/steady_time.hpp"
#include "support/temp_dir.hpp"
#include "uikit/colours.hpp"

namespace gmecm::test {
namespace {

namespace fs = std::filesystem;

// The keys a user can reach, as the program reads them: letters, digits and the keys of
// the menus and editors, Esc, F1-F10, the cursor block, Shift+Tab, Shift+F1..F3 (screen
// prints) and Shift+F10 (the memory report). Enter, digits, Esc and F1 come more often, so
// that the monkey gets into the screens and out of them again.
std::vector<std::string> KeyTable() {
  std::vector<std::string> keys;
  for (char c = 'a'; c <= 'z'; ++c) keys.emplace_back(1, c);
  for (char c = 'A'; c <= 'Z'; ++c) keys.emplace_back(1, c);
  for (int repeat = 0; repeat < 3; ++repeat)
    for (char c = '0'; c <= '9'; ++c) keys.emplace_back(1, c);
  for (int repeat = 0; repeat < 4; ++repeat) keys.emplace_back("\r");
  keys.emplace_back("\x1B");
  keys.emplace_back("\x1B");
  for (const char* k : {" ", "\t", "\b", ".", "-", "+", ",", "/", "?"}) keys.emplace_back(k);
  for (int scan = 59; scan <= 68; ++scan) keys.push_back(keys::ExtendedKey(scan));  // F1-F10
  keys.push_back(keys::ExtendedKey(59));
  keys.push_back(keys::ExtendedKey(59));
  // Up, down, left, right, Home, End, PgUp, PgDn, Ins, Del.
  for (int scan : {72, 80, 75, 77, 71, 79, 73, 81, 82, 83}) {
    keys.push_back(keys::ExtendedKey(scan));
    keys.push_back(keys::ExtendedKey(scan));
  }
  // Shift+Tab, Shift+F1..F3, Shift+F10.
  for (int scan : {15, 84, 85, 86, 93}) keys.push_back(keys::ExtendedKey(scan));
  return keys;
}

// One start's keys, given one or two ahead of the program, each due a few milliseconds
// after the one before (manual-clock time offline, steady-clock time against the emulator),
// and how long each waited past its time for the program to look for input.
class Feeder {
 public:
  Feeder(ProgramFixture& f, std::mt19937& random, long keys, bool real_time)
      : f_(f), random_(random), left_(keys), real_time_(real_time) {}

  // Runs on every poll for input, before the program takes a key.
  void OnPoll() {
    const std::int64_t now = Now();
    // The key whose time has come is taken by this very poll.
    if (!due_.empty() && due_.front() <= now) {
      const std::int64_t waited_ms = (now - due_.front()) / (real_time_ ? 1 : 1000);
      if (waited_ms > 500 && std::getenv("GMECM_MONKEY_DEBUG") != nullptr)
        std::fprintf(stderr, "a key waited %lld ms on:\n%s\n", static_cast<long long>(waited_ms),
                     f_.Dump().c_str());
      longest_ms_ = std::max(longest_ms_, waited_ms);
      due_.pop_front();
      ++released_;
    }
    while (due_.size() < 2 && left_ > 0) Give();
    if (due_.empty() && left_ == 0 && !os::QuitRequested()) os::RequestQuit();
  }

  long taken() const { return released_; }
  std::int64_t longest_ms() const { return longest_ms_; }

 private:
  std::int64_t Now() const { return real_time_ ? SteadyMs() : f_.clock.MonotonicMicros(); }

  // Schedules `event` (a key text or a mouse event) `after_ms` after the last one.
  template <typename Event>
  void Schedule(const Event& event, std::int64_t after_ms) {
    --left_;
    const std::int64_t unit = real_time_ ? 1 : 1000;
    const std::int64_t at = (due_.empty() ? Now() : std::max(due_.back(), Now())) + after_ms * unit;
    due_.push_back(at);
    if (!real_time_) {
      if constexpr (std::is_same_v<Event, std::string>) {
        f_.script.Key(event, after_ms);
      } else {
        f_.script.Mouse(event, after_ms);
      }
      return;
    }
    // Released by the poll that finds its time come (OnPoll), so that a loop that drains
    // the keys typed ahead meets only those, as with a real keyboard.
    const long id = ++given_;
    if constexpr (std::is_same_v<Event, std::string>)
      f_.input.RealTimeKey(event, [this, id] { return released_ >= id; });
  }

  void Give() {
    static const std::vector<std::string> kKeys = KeyTable();
    const auto after_ms = static_cast<std::int64_t>(1 + random_() % (real_time_ ? 20 : 150));
    // Clicks, a press and its release, offline (the real-time keys are key texts only).
    if (!real_time_ && left_ >= 2 && random_() % 12 == 0) {
      const int row = static_cast<int>(1 + random_() % 25);
      const int column = static_cast<int>(1 + random_() % 80);
      Schedule(keys::MouseEvent{row, column, 0, true}, after_ms);
      Schedule(keys::MouseEvent{row, column, 0, false}, 1);
      return;
    }
    Schedule(kKeys[random_() % kKeys.size()], after_ms);
  }

  ProgramFixture& f_;
  std::mt19937& random_;
  long left_;
  const bool real_time_;
  std::deque<std::int64_t> due_;  // when each key given and not yet taken is due
  long given_ = 0;
  long released_ = 0;  // keys taken (offline) or let through to be taken (real time)
  std::int64_t longest_ms_ = 0;
};

// DEFAULT.DAT and KLEUR.TAB of a program that was set up once, for the first start.
void StoreStartFiles(const fs::path& dir, const std::string& device) {
  ProgramFixture f(kProgramStart);
  config::Settings s = f.Defaults();
  s.EcmType = 2;
  if (!device.empty()) s.EcmMode = 0;
  if (!config::SaveSettings(s, dir).ok()) throw std::runtime_error("cannot store the settings");
  WriteBytes(dir / uikit::kColourFileName, uikit::EncodeColourFile(uikit::kDefaultColours));
}

}  // namespace

std::vector<std::string> CheckProgramFiles(const std::string& dir_name, fs::file_time_type since) {
  const fs::path dir(dir_name);
  std::vector<std::string> problems;
  config::Settings settings;
  if (const config::SettingsFileResult r = config::LoadSettings(settings, dir); !r.ok()) {
    problems.push_back("DEFAULT.DAT: " + r.Message());
  } else if (const std::vector<std::string> changed = shell::KeepSettingsInLimits(settings);
             !changed.empty()) {
    problems.push_back("DEFAULT.DAT holds a value out of the editor's limits: " + changed.front());
  }
  const os::FileBytes colours =
      os::ReadFileBytes(dir / uikit::kColourFileName, uikit::kMaxColourFileBytes);
  if (!colours.result.ok) {
    problems.push_back("KLEUR.TAB: " + colours.result.message);
  } else if (colours.bytes.size() != uikit::kColourRecordLength * uikit::kColourRecordCount) {
    problems.push_back("KLEUR.TAB holds " + std::to_string(colours.bytes.size()) + " bytes");
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("GM", 0) != 0 || entry.path().extension() != ".csv") continue;
    std::error_code error;
    if (fs::last_write_time(entry.path(), error) < since && !error) continue;
    const os::FileBytes log = os::ReadFileBytes(entry.path());
    if (!log.result.ok) {
      problems.push_back(name + ": " + log.result.message);
      continue;
    }
    const std::string text(log.bytes.begin(), log.bytes.end());
    // A name taken and not yet written (the naming step leaves no file) or a header alone.
    if (text.empty()) continue;
    const plotter::LoadedLog loaded = plotter::LoadDataLog(text);
    if (!loaded.Problem.empty()) problems.push_back(name + ": " + loaded.Problem);
  }
  return problems;
}

MonkeyReport RunMonkey(const MonkeyPlan& plan) {
  MonkeyReport report;
  std::mt19937 random(plan.seed);
  const bool real_time = !plan.device.empty();
  TempDir home;
  StoreStartFiles(home.path(), plan.device);
  long left = plan.keys;
  while (left > 0 && report.problems.empty()) {
    ++report.starts;
    const long keys = std::min<long>(left, static_cast<long>(200 + random() % 2800));
    // Offline each start is on another day, so that the logs of a long run do not fill one.
    os::LocalTime start = kProgramStart;
    start.day = 1 + report.starts % 28;
    ProgramFixture f(start, real_time ? FixtureClock::kReal : FixtureClock::kManual);
    f.input.keep_shown = false;
    f.program.kit.work_dir = home.path();
    shell::Options options;
    for (std::size_t port = 0; port < options.printers.size(); ++port)
      options.printers[port] =
          "file:" + (home / ("LPT" + std::to_string(port + 1) + ".TXT")).string();
    shell::ApplyOptions(f.program, options, true);
    for (std::string& device : f.program.link.ComDevices)
      device = real_time ? plan.device : (home / "no-adapter").string();
    Feeder feeder(f, random, keys, real_time);
    f.on_poll = [&feeder] { feeder.OnPoll(); };
    const std::string where = "start " + std::to_string(report.starts) + ", after " +
                              std::to_string(report.keys) + " keys of seed " +
                              std::to_string(plan.seed);
    os::ClearQuitRequest();
    // A second back: the file times' resolution, and a log written as the start began.
    const fs::file_time_type began = fs::file_time_type::clock::now() - std::chrono::seconds(1);
    try {
      const std::string said = shell::RunProgram(f.program);
      if (!said.empty()) report.problems.push_back(where + ": the shutdown said " + said);
    } catch (const std::exception& e) {
      report.problems.push_back(
          where + " (+" + std::to_string(feeder.taken()) + "): " + e.what() + "\n" + f.Dump() +
          "UpdateTime " + std::to_string(f.program.settings.UpdateTime) + " PaceClock " +
          std::to_string(f.program.pages.PaceClock) + " CycleTime " +
          std::to_string(f.program.pages.CycleTime) + " EcmMode " +
          std::to_string(f.program.settings.EcmMode) + " page " +
          std::to_string(f.program.pages.CurrentPage) + " cmd '" +
          f.program.pages.PageCommand.Text() + "' waits " + std::to_string(f.input.waits.size()) +
          (f.input.waits.empty() ? ""
                                 : " last max " + std::to_string(f.input.waits.back().max_ms)));
    }
    if (std::getenv("GMECM_MONKEY_DEBUG") != nullptr)
      std::fprintf(stderr, "%s\n", f.Dump().c_str());
    const bool quit = os::QuitRequested();
    os::ClearQuitRequest();
    os::DrainSignalWake();
    if (!quit) ++report.exits;
    report.keys += feeder.taken();
    report.longest_wait_ms = std::max(report.longest_wait_ms, feeder.longest_ms());
    // The keys the exit screen left unread go to the next start.
    left -= std::max(1L, feeder.taken());
    for (const std::string& p : CheckProgramFiles(home.path().string(), began))
      report.problems.push_back(where + ": " + p);
  }
  return report;
}

}  // namespace gmecm::test
