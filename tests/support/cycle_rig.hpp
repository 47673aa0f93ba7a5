#pragma once
// The acquisition cycle set up as the program has it: the headless screen, the settings
// and the fixture's form file in a temporary directory, the decode state, the data log,
// the link with its serial port and the cycle's own state, all wired through one
// CycleContext (the exchange's PollKeys is the cycle's). Start() runs LoadFormsAndOpenLog
// as start-up does.
//
// On the manual clock (the default) keys are scripted in time and waiting moves the clock;
// on the real clock (for the emulator) waits sleep on the serial port for real and keys
// come when the test's condition for them holds.

#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/state.hpp"
#include "link/acquisition_cycle.hpp"
#include "link/exchange.hpp"
#include "logging/data_log.hpp"
#include "support/form_fixture.hpp"
#include "support/headless.hpp"
#include "support/recording_speaker.hpp"
#include "support/temp_dir.hpp"
#include "uikit/kit.hpp"

namespace gmecm::test {

// An InputSource over a script that remembers the descriptors each wait was to wake on.
class WakeRecordingInput final : public platform::InputSource {
 public:
  explicit WakeRecordingInput(ScriptedInput& script) : script_(script) {}
  std::optional<platform::InputEvent> Poll() override {
    if (watch) watch();
    std::optional<platform::InputEvent> event = script_.Poll();
    if (event && on_key) on_key();
    return event;
  }
  void WaitForInput(int max_ms, std::span<const int> wake_fds) override {
    waits.push_back({max_ms, std::vector<int>(wake_fds.begin(), wake_fds.end())});
    script_.WaitForInput(max_ms, wake_fds);
  }

  // Called on every poll for keys, so that a test can look at the screen as it is then.
  std::function<void()> watch;
  // Called when a poll takes a key, before the key is acted on.
  std::function<void()> on_key;

  struct Wait {
    int max_ms;
    std::vector<int> fds;
  };
  std::vector<Wait> waits;

 private:
  ScriptedInput& script_;
};

// Keys in real time, each given once its condition holds (at once without one); waits
// sleep on the wake descriptors as the terminal does.
class GatedInput final : public platform::InputSource {
 public:
  void Key(std::string key, std::function<bool()> when = {}) {
    keys_.push_back({std::move(key), std::move(when)});
  }
  bool Exhausted() const { return keys_.empty(); }
  std::optional<platform::InputEvent> Poll() override;
  void WaitForInput(int max_ms, std::span<const int> wake_fds) override;

  // Called on every poll for keys, so that a test can look at the screen as it is then.
  std::function<void()> watch;

 private:
  struct Gated {
    std::string key;
    std::function<bool()> when;
  };
  bool Ready() const { return !keys_.empty() && (!keys_.front().when || keys_.front().when()); }
  std::deque<Gated> keys_;
  // Since when (steady clock, ms) waits found no key left: a routine still waiting for
  // keys long after the last one would wait for ever, so the test fails instead.
  std::int64_t idle_since_ms_ = 0;
};

enum class RigClock { kManual, kReal };

struct CycleRig {
  // Offline ECM 730 defaults unless told otherwise; DEFAULT.DAT and the form file go into
  // the temporary directory.
  explicit CycleRig(const config::Settings& settings = FixtureSettings(2, "GM122101.csv"),
                    RigClock time = RigClock::kManual,
                    platform::LocalTime start = {2026, 12, 21, 10, 0, 0, 0});

  // Settings, forms and log name as start-up reads them; the pacing clock starts now.
  void Start();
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
  std::string Row(int row) const { return screen.RowText(row); }
  std::string Dump() const { return ScreenDump(screen); }

  TempDir dir;
  platform::ManualClock clock;
  platform::SystemClock system_clock;
  ScriptedInput script{clock};
  WakeRecordingInput input{script};
  GatedInput real_input;
  platform::TextScreen screen;
  platform::Keyboard keyboard;
  RecordingSpeaker speaker;
  uikit::Kit kit;
  uikit::ColourRoles colours = uikit::kDefaultColours;
  config::Settings settings;
  logging::FormTables forms;
  decode::DecodeState decode;
  logging::DataLog log;
  // What the program keeps with its pages.
  struct {
    link::PageCommand PageCommand;
    float CurrentPage = 0, CycleTime = 0, PaceClock = 0, PlotterActive = 0;
  } page;
  link::CycleState state;
  link::LinkState link;
  logging::LogContext log_context;
  link::LinkContext exchange;
  link::CycleContext ctx;
};

}  // namespace gmecm::test
