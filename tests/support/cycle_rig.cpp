/*
 * Wires the parts of the acquisition cycle together for tests, drives it turn by turn, and
 * supplies keys that wait for a condition. The constructor saves the settings and writes the form
 * file into the temporary directory, so that Start can then load the forms and open the log. Turn
 * and Turns move the manual clock themselves, whereas LoopUntil leaves the waiting to
 * WaitForNextTurn.
 */
#include "support/cycle_rig.hpp"

#include <poll.h>

#include <chrono>
#include <stdexcept>

#include "decode/convert.hpp"
#include "support/log_rig.hpp"
#include "uikit/console.hpp"

namespace gmecm::test {
namespace {
constexpr std::int64_t kMaxIdleMs = 30'000;
}  // namespace

std::optional<platform::InputEvent> GatedInput::Poll() {
  if (watch) watch();
  // Only the front key's condition is asked, so keys come in the order they were added: a later
  // key whose condition already holds still waits for those before it.
  if (!Ready()) return std::nullopt;
  platform::InputEvent e(std::move(keys_.front().key));
  keys_.pop_front();
  return e;
}

void GatedInput::WaitForInput(int max_ms, std::span<const int> wake_fds) {
  if (Ready()) return;
  // A key whose condition may come true while nothing else happens: look again soon.
  if (!keys_.empty()) max_ms = std::min(max_ms, 5);
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  // While a key is left the idle time starts afresh at each wait, so the limit counts from the
  // first wait that finds the queue empty. 0 means that no wait has been timed yet.
  if (!keys_.empty() || idle_since_ms_ == 0) idle_since_ms_ = now;
  if (now - idle_since_ms_ > kMaxIdleMs)
    throw std::runtime_error("still waiting for keys after the last one");
  std::vector<pollfd> fds;
  for (int fd : wake_fds) fds.push_back({fd, POLLIN, 0});
  poll(fds.data(), fds.size(), max_ms);
}

namespace {
platform::InputSource& SourceFor(RigClock time, WakeRecordingInput& manual, GatedInput& real) {
  if (time == RigClock::kReal) return real;
  return manual;
}
platform::Clock& ClockFor(RigClock time, platform::ManualClock& manual,
                          platform::SystemClock& real) {
  if (time == RigClock::kReal) return real;
  return manual;
}
}  // namespace

// Members are built in the order the struct declares them, not the order written here, so link and
// log_context must stay declared before exchange and ctx. The PollKeys lambda reaches ctx through
// this, and ctx comes last, so nothing may call it while the members are still being built.
CycleRig::CycleRig(const config::Settings& s, RigClock time, platform::LocalTime start)
    : clock(start),
      keyboard(SourceFor(time, input, real_input)),
      kit(screen, keyboard, ClockFor(time, clock, system_clock), speaker),
      settings(s),
      log_context(settings, forms, decode.ValueTable, kit.clock, page.CycleTime, page.PaceClock,
                  kit.work_dir),
      exchange{kit, settings, link, decode.ValueTable, [this] { link::PollKeys(ctx); }},
      ctx(kit, settings,
          {page.PageCommand, page.CurrentPage, page.CycleTime, page.PaceClock, page.PlotterActive},
          state, decode, forms, log, log_context, exchange) {
  config::Settings copy = s;
  if (!config::SaveSettings(copy, dir.path()).ok())
    throw std::runtime_error("cannot save settings");
  if (const decode::EcmProfile* ecm = decode::FindEcmProfile(s.EcmType))
    WriteFixtureFormFile(dir.path(), ecm->Type);
  kit.work_dir = dir.path();
  log_context.form_dirs = {dir.path()};
  log_context.screen = &screen;
  log_context.ColourTable = &colours;
  log_context.PlotterActive = &page.PlotterActive;
  log_context.ConvertDataPack = [this] {
    decode::ConvertDataPack(decode, settings, page.PaceClock, ctx.horsepower);
  };
  kit.ColourTable = colours;
  uikit::SetColour(kit, colours[uikit::role::J], colours[uikit::role::A]);
  screen.ClearScreen();
}

void CycleRig::Start() {
  const std::string problems = logging::LoadFormsAndOpenLog(log, log_context);
  if (!problems.empty()) throw std::runtime_error(problems);
  logging::AllocateDiskBuffer(log, log_context);
}

void CycleRig::Connect(const std::string& device, bool verified) {
  link.ComDevices[0] = device;
  link.LinkVerified = verified ? 1 : 0;
  link.LinksToGo = verified ? 0 : 1;
  if (!link::OpenPort(exchange)) throw std::runtime_error(link.PortReport);
}

void CycleRig::Turn(float seconds) {
  link::AcquisitionCycle(ctx);
  clock.Advance(static_cast<std::int64_t>(static_cast<double>(seconds) * 1e6));
}

void CycleRig::Turns(float seconds, float total) {
  // The end is a clock reading, not a count of turns, so time that passes inside the cycle counts
  // too: turns of 0.5 for a total of 2 make at most 4.
  const std::int64_t end = clock.MonotonicMicros() + static_cast<std::int64_t>(total * 1e6);
  while (clock.MonotonicMicros() < end) Turn(seconds);
}

void CycleRig::LoopUntil(const std::function<bool()>& done, int max_turns) {
  for (int turn = 0; turn < max_turns && !done(); ++turn) {
    link::AcquisitionCycle(ctx);
    // Asked again straight after the cycle, so that a finished loop does not wait once more.
    if (done()) return;
    link::WaitForNextTurn(ctx);
  }
}

std::vector<std::string> CycleRig::LogLines(const std::string& name) const {
  return Lines(ReadText(dir / name));
}

int CycleRig::LogRecords(const std::string& name) const {
  int records = 0;
  const std::vector<std::string> lines = LogLines(name);
  // The first two lines are the header. Two header lines, three records and an empty last line
  // give 3.
  for (std::size_t i = 2; i < lines.size(); ++i) records += lines[i].empty() ? 0 : 1;
  return records;
}

}  // namespace gmecm::test
