#pragma once
// The tests' one fixture: the whole program object on the headless screen, with its files in
// a temporary directory, keys and a clock the test controls (support/fixture_input.hpp), and
// a speaker that writes down what it played. Each test takes what it needs from it:
//
//   kit level      kit, screen, Key ..., Seen; FillPattern, Beeps
//   program level  program; Defaults, StoreSettings, Ready (the program as start-up leaves
//                  it); the screens run on the program as the main menu runs them
//   exchange level Exchange(): the exchange on the program's link, settings and value table
//   cycle level    Prepare (settings and form file on disk), Start, Cycle(): the acquisition
//                  cycle wired from the program as a live page wires it (shell::CycleWiring);
//                  Turn, LoopUntil
//   data log       StartLogging, StopLogging, LogCycle: the logging operations on the
//                  cycle's logging context, as the cycle runs them
//   page level     RunPages: the live pages on that cycle, as the main menu's page loop
//                  runs them; LookAt keeps the screen at chosen moments
//
// On the manual clock (the default) keys are scripted in time and waiting moves the clock;
// on the real clock (for the virtual ECM) waits sleep on the serial port for real and keys
// come when the test's condition for them holds (RealTimeKey).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "keys/key_decoder.hpp"
#include "keys/keyboard.hpp"
#include "link/acquisition_cycle.hpp"
#include "link/exchange.hpp"
#include "logging/data_log.hpp"
#include "os/clock.hpp"
#include "shell/cycle_wiring.hpp"
#include "shell/program.hpp"
#include "support/fixture_input.hpp"
#include "support/form_fixture.hpp"
#include "support/headless.hpp"
#include "support/recording_speaker.hpp"
#include "support/temp_dir.hpp"
#include "video/text_screen.hpp"

namespace gmecm::test {

enum class FixtureClock { kManual, kReal };

// The form file Prepare puts beside the settings.
enum class FormFile {
  kMadeUp,   // the fixture's made-up names (support/form_fixture.hpp)
  kShipped,  // a copy of the shipped one (forms/)
};

// Offline ECM 730 at four updates a second, logging to GM122101.csv: the settings of the
// cycle tests unless they say otherwise.
inline config::Settings CycleSettings() {
  return FixtureSettings(2, "GM122101.csv");
}

// 21 December 2026, 10 a.m.: LogFileName GM122101.csv.
inline constexpr os::LocalTime kFixtureStart = {2026, 12, 21, 10, 0, 0, 0};
// Where the tests of the start-up, the menus and the settings editor start: a third of a
// second later, 10:00:00.3.
inline constexpr os::LocalTime kProgramStart = {2026, 12, 21, 10, 0, 0, 300'000};

struct ProgramFixture {
  explicit ProgramFixture(os::LocalTime start = kFixtureStart,
                          FixtureClock time = FixtureClock::kManual);
  explicit ProgramFixture(FixtureClock time) : ProgramFixture(kFixtureStart, time) {}
  ProgramFixture(const ProgramFixture&) = delete;
  ProgramFixture& operator=(const ProgramFixture&) = delete;

  // --- files and the program as start-up leaves it
  // The defaults for the fixture's day (LogFileName GM122101.csv on 21 December).
  config::Settings Defaults() const;
  // Writes DEFAULT.DAT.
  void StoreSettings(config::Settings settings) const;
  // Writes KLEUR.TAB with the built-in scheme.
  void StoreColours() const;
  // Writes the form file of the ECM type the setting `ecm_type` names into the directory
  // (none for a type without a profile).
  void StoreForms(float ecm_type, FormFile forms = FormFile::kMadeUp) const;
  // The program as the start-up leaves it, without the splash: constants, the colour file
  // read, the settings and the form file loaded, the disk buffer allocated. Stores the
  // defaults and the colours first unless the files are there already.
  void Ready();

  // --- keys and what the screen showed
  void Key(const std::string& key) { script.Key(key, 1); }
  // A key `after_ms` after the previous one (or after the start).
  void Key(const std::string& key, std::int64_t after_ms) { script.Key(key, after_ms); }
  void Keys(std::initializer_list<std::string> keys) {
    for (const auto& k : keys) Key(k);
  }
  void Type(const std::string& chars) {
    for (char c : chars) Key(std::string(1, c));
  }
  void Extended(int scan_code, int times = 1) {
    for (int i = 0; i < times; ++i) Key(keys::ExtendedKey(scan_code));
  }
  // A left click on a cell: press and release. Needs the mouse (InstallMouse).
  void Click(int row, int column) {
    script.Mouse({row, column, 0, true}, 1);
    script.Mouse({row, column, 0, false}, 1);
  }
  // On the real clock: `key` once `text` shows on the screen, keeping the screen as it was
  // then in `*seen` (unless null).
  void KeyWhenShown(const std::string& key, const std::string& text, video::TextScreen* seen);
  // Lets the kit see the terminal's mouse.
  void InstallMouse();
  // The screen as it was when scripted event `i` (from 0) was taken.
  const video::TextScreen& Seen(std::size_t i) const { return input.seen.at(i); }
  const video::TextScreen& LastSeen() const { return input.seen.back(); }
  // The screens shown while waiting that hold `text` somewhere (while input.keep_shown).
  std::vector<const video::TextScreen*> ScreensWith(const std::string& text) const;
  // Fills the screen with rows of different characters and colours, so that anything a
  // routine leaves behind shows.
  void FillPattern();
  int Beeps() const { return Count(SpeakerEvent::Kind::kBeep); }
  // Notes played: the error sound is two.
  int Tones() const { return Count(SpeakerEvent::Kind::kTone); }
  std::string Row(int row) const { return screen.RowText(row); }
  std::string Dump() const { return ScreenDump(screen); }

  // --- the exchange
  // On the program's link, settings and value table; its key poll writes down the keys it
  // takes in polled_keys.
  link::LinkContext& Exchange();
  // ECM mode on `device` as COM1 at 8192 baud for `ecm_type`, the link made already
  // (normal mode) or not (link-test mode), on a cleared screen in the page colours.
  void PrepareLink(const std::string& device, float ecm_type, bool verified = true);

  // --- the acquisition cycle
  // The settings in memory and in DEFAULT.DAT, with the form file of their ECM type; the
  // constants set and the screen cleared in the page colours; the screens shown are no
  // longer kept (input.keep_shown). Offline ECM 730 unless told otherwise.
  void Prepare(const config::Settings& settings = CycleSettings(),
               FormFile forms = FormFile::kMadeUp);
  // Settings, forms and log name as start-up reads them (LoadFormsAndOpenLog on the
  // cycle's logging context), and the disk buffer; the pacing clock starts now.
  void Start();
  // Prepare, then Start.
  void Start(const config::Settings& settings, FormFile forms = FormFile::kMadeUp) {
    Prepare(settings, forms);
    Start();
  }
  // The cycle wired from the program, made on first use and kept.
  shell::CycleWiring& Wiring();
  link::CycleContext& Cycle() { return Wiring().cycle; }
  logging::LogContext& LogContext() { return Wiring().log; }
  // In ECM mode: the link on `device` as COM1, made already (normal mode) or not.
  void Connect(const std::string& device, bool verified = true);
  // One page turn on the manual clock: the cycle, then `seconds` spent drawing.
  void Turn(float seconds);
  // Runs page turns of `seconds` until the clock has moved on by `total` seconds.
  void Turns(float seconds, float total);
  // A page loop on the cycle that sleeps between turns, until `done` or `max_turns`.
  void LoopUntil(const std::function<bool()>& done, int max_turns = 200);
  // The lines of data log `name`, header lines included.
  std::vector<std::string> LogLines(const std::string& name) const;
  // Record lines of data log `name` (neither header nor empty).
  int LogRecords(const std::string& name) const;

  // --- the data log, on the cycle's logging context as the cycle has it
  std::string LoadFormsAndOpenLog();
  std::string StartLogging();
  std::string StopLogging(logging::StopKey key = logging::StopKey::kAfterNewPack);
  // One cycle's record `seconds` after the last, without the cycle: the clock moves on, the
  // cycle's reading is taken (CycleTime), and LogRecord runs while logging is on.
  std::string LogCycle(float seconds = 0.25f);

  // --- the live pages
  // Runs live page `page` (1, 2, 4 or 6) on the cycle and every page it hands over to, as the
  // main menu's page loop does, until a page hands back something else (Esc's "STOP").
  // Returns the pages in the order they ran.
  std::vector<int> RunPages(int page);
  // Keeps the screen as it stands at `seconds` on the manual clock (as the first poll for
  // keys from then on finds it) in `looks`, without a key that would make the page take a
  // turn.
  void LookAt(double seconds);
  // Seconds on the manual clock since the fixture was made.
  double Seconds() const { return static_cast<double>(clock.MonotonicMicros()) / 1e6; }

  TempDir dir;
  os::ManualClock clock;
  os::SystemClock system_clock;
  ScriptedInput script{clock};
  video::TextScreen screen;
  FixtureInput input;
  keys::Keyboard keyboard{input};
  RecordingSpeaker speaker;
  shell::Program program;
  uikit::Kit& kit = program.kit;

  std::vector<std::string> polled_keys;  // what the Exchange()'s key poll took
  std::vector<double> look_times;
  std::vector<video::TextScreen> looks;  // the screen at each LookAt time
  // Runs on every poll for keys, before the key (if any) is taken.
  std::function<void()> on_poll;

 private:
  int Count(SpeakerEvent::Kind kind) const;
  std::optional<shell::CycleWiring> wiring_;
  std::optional<link::LinkContext> exchange_;
};

// Offline settings for `ecm_type` with `update_time` seconds between cycles. An update
// time of 30 s runs no cycle in a test's few seconds, so the data pack the test puts on
// the value table stays there.
config::Settings PageSettings(float ecm_type, float update_time = 30);

}  // namespace gmecm::test
