#pragma once
// The program object on the real clock, with the cycle wired as a live page wires it: what
// the benchmarks of the acquisition cycle run on.

#include <optional>
#include <string>

#include "bench_support.hpp"
#include "keys/keyboard.hpp"
#include "link/acquisition_cycle.hpp"
#include "os/clock.hpp"
#include "shell/cycle_wiring.hpp"
#include "shell/program.hpp"
#include "shell/startup.hpp"
#include "video/text_screen.hpp"

namespace gmecm::bench {

// The settings every benchmark of the cycle runs with: ECM `ecm_type` at 8192 baud on COM 1,
// paced at `update_time`, the pass and horsepower figures of an ordinary car.
inline void SetBenchSettings(config::Settings& settings, float ecm_type, float update_time) {
  settings.EcmType = ecm_type;
  settings.ComPort = 1;
  settings.BaudRate = 8192;
  settings.UpdateTime = update_time;
  settings.VssFactor = 1;
  settings.PassTrigger = 5;
  settings.VehicleWeight = 3500;
  settings.TpsZeroVolts = 0.54f;
  settings.TpsWotVolts = 4.5f;
}

struct ProgramRig {
  os::SystemClock clock;
  SleepingInput input;
  keys::Keyboard keyboard;
  video::TextScreen screen;
  Quiet speaker;
  shell::Program program{screen, keyboard, clock, speaker, "."};
  std::optional<shell::CycleWiring> wiring;

  // ECM `ecm_type` on `device` (offline when empty) at 8192 baud, the link taken as made,
  // on live page `page`; the keys come from `keys` when given, else none ever come.
  ProgramRig(const std::string& device, float ecm_type, float update_time, float page,
             keys::InputSource* keys = nullptr)
      : keyboard(keys != nullptr ? *keys : static_cast<keys::InputSource&>(input)) {
    shell::SetConstants(program);
    SetBenchSettings(program.settings, ecm_type, update_time);
    program.settings.EcmMode = device.empty() ? 1 : 0;
    program.link.ComDevices[0] = device;
    program.link.LinkVerified = 1;
    program.link.LinksToGo = 0;
    program.pages.CurrentPage = page;
    program.pages.PaceClock = program.pages.CycleTime = os::SecondsSinceMidnight(clock);
    wiring.emplace(program);
  }
  ProgramRig(const ProgramRig&) = delete;
  ProgramRig& operator=(const ProgramRig&) = delete;

  link::CycleContext& cycle() { return wiring->cycle; }
};

}  // namespace gmecm::bench
