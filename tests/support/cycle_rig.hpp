#pragma once
// The acquisition cycle set up as the program has it: the headless screen, scripted keys on
// a manual clock, the settings and the fixture's form file in a temporary directory, the
// decode state, the data log and the cycle's own state, all wired through one
// CycleContext. Start() runs LoadFormsAndOpenLog as start-up does.

#include <functional>
#include <string>
#include <vector>

#include "decode/state.hpp"
#include "link/acquisition_cycle.hpp"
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
  std::optional<platform::InputEvent> Poll() override { return script_.Poll(); }
  void WaitForInput(int max_ms, std::span<const int> wake_fds) override {
    waits.push_back({max_ms, std::vector<int>(wake_fds.begin(), wake_fds.end())});
    script_.WaitForInput(max_ms, wake_fds);
  }

  struct Wait {
    int max_ms;
    std::vector<int> fds;
  };
  std::vector<Wait> waits;

 private:
  ScriptedInput& script_;
};

struct CycleRig {
  // Offline ECM 730 defaults unless told otherwise; DEFAULT.DAT and the form file go into
  // the temporary directory.
  explicit CycleRig(const config::Settings& settings = FixtureSettings(2, "GM122101.csv"),
                    platform::LocalTime start = {2026, 12, 21, 10, 0, 0, 0});

  // Settings, forms and log name as start-up reads them; the pacing clock starts now.
  void Start();
  // One page turn: the cycle, then `seconds` spent drawing.
  void Turn(float seconds);
  // Runs page turns of `seconds` until the clock has moved on by `total` seconds.
  void Turns(float seconds, float total);
  // The lines of data log `name`, header lines included.
  std::vector<std::string> LogLines(const std::string& name) const;
  // Record lines of data log `name` (neither header nor empty).
  int LogRecords(const std::string& name) const;
  std::string Row(int row) const { return screen.RowText(row); }
  std::string Dump() const { return ScreenDump(screen); }

  TempDir dir;
  platform::ManualClock clock;
  ScriptedInput script{clock};
  WakeRecordingInput input{script};
  platform::TextScreen screen;
  platform::Keyboard keyboard{input};
  RecordingSpeaker speaker;
  uikit::Kit kit{screen, keyboard, clock, speaker};
  uikit::ColourRoles colours = uikit::kDefaultColours;
  config::Settings settings;
  logging::FormTables forms;
  decode::DecodeState decode;
  logging::DataLog log;
  link::CycleState state;
  logging::LogContext log_context;
  link::CycleContext ctx;
  // What the cycle's exchange does; the offline exchange (status 0) unless a test says.
  std::function<int()> exchange;
};

}  // namespace gmecm::test
