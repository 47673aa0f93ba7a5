/*
 * Wires a whole program object to a headless screen, scripted input and a temporary directory, and
 * offers the steps a test runs on it. Prepare writes the settings and form file to disk, Start
 * loads them and allocates the disk buffer, and Turn, LoopUntil or RunPages then run the
 * acquisition cycle. The cycle, the logging calls and Connect share one wiring, made on first use,
 * so what one of them changes is seen by the others. Helpers that cannot set up their part throw,
 * which ends the test at the cause.
 */
#include "support/program_fixture.hpp"

#include <stdexcept>

#include "decode/ecm_profile.hpp"
#include "os/files.hpp"
#include "pages/bit_status_page.hpp"
#include "pages/cell_page.hpp"
#include "pages/raw_byte_page.hpp"
#include "pages/summary_page.hpp"
#include "pages/trouble_code_page.hpp"
#include "shell/load_forms.hpp"
#include "shell/startup.hpp"
#include "uikit/colours.hpp"
#include "uikit/console.hpp"
#include "uikit/diversen.hpp"
#include "uikit/number_text.hpp"

namespace gmecm::test {
namespace {

// The constructor calls this twice with the same arguments, so the input and the program run on
// one clock. It returns a reference to a member of the fixture, and both clocks are declared ahead
// of the members that use them.
os::Clock& ClockFor(FixtureClock time, os::ManualClock& manual, os::SystemClock& real) {
  if (time == FixtureClock::kReal) return real;
  return manual;
}

// An empty text means that there was no problem, as in the logging calls below.
void ThrowOnProblems(const std::string& what, const std::string& problems) {
  if (!problems.empty()) throw std::runtime_error(what + ": " + problems);
}

}  // namespace

ProgramFixture::ProgramFixture(os::LocalTime start, FixtureClock time)
    : clock(start),
      input(script, screen, ClockFor(time, clock, system_clock), time == FixtureClock::kReal),
      program(screen, keyboard, ClockFor(time, clock, system_clock), speaker, dir.path()) {
  // No serial device of the machine's own: what COM n is does not depend on where the tests
  // run (the paths are never made; a test that wants devices makes them).
  program.link.DeviceRoots = {dir / "system" / "dev", dir / "system" / "sys"};
  // The size of looks is also the index of the next time due. With times 1.0 and 1.5 and a first
  // poll at 2.0, the same screen is kept twice, so looks stays in step with look_times.
  input.watch = [this] {
    while (looks.size() < look_times.size() && Seconds() >= look_times[looks.size()])
      looks.push_back(screen);
    if (on_poll) on_poll();
  };
}

config::Settings ProgramFixture::Defaults() const {
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  return settings;
}

void ProgramFixture::StoreSettings(config::Settings settings) const {
  if (!config::SaveSettings(settings, dir.path()).ok())
    throw std::runtime_error("cannot store the settings");
}

void ProgramFixture::StoreColours() const {
  WriteBytes(dir / uikit::kColourFileName, uikit::EncodeColourFile(uikit::kDefaultColours));
}

void ProgramFixture::StoreForms(float ecm_type, FormFile forms) const {
  const decode::EcmProfile* ecm = decode::FindEcmProfile(ecm_type);
  if (ecm == nullptr) return;
  if (forms == FormFile::kMadeUp) {
    WriteFixtureFormFile(dir.path(), ecm->Type);
    return;
  }
  const std::string name(ecm->FormFileName);
  std::filesystem::copy_file(std::filesystem::path(GMECM_SOURCE_DIR) / "forms" / name, dir / name,
                             std::filesystem::copy_options::overwrite_existing);
}

// Files already in the directory are left alone, so a test can store its own settings or colours
// first. Both must exist before the loading steps that follow.
void ProgramFixture::Ready() {
  if (!os::FileExists(dir / config::kSettingsFileName)) StoreSettings(Defaults());
  if (!os::FileExists(dir / uikit::kColourFileName)) StoreColours();
  shell::SetConstants(program);
  uikit::LoadColours(program.kit, program.ColourTable);
  Start();
}

void ProgramFixture::KeyWhenShown(const std::string& key, const std::string& text,
                                  video::TextScreen* seen) {
  // The condition is tried again until the text shows, and the screen is copied at that moment.
  // The key is taken later than this call returns, so what seen points to must live until then.
  input.RealTimeKey(key, [this, text, seen] {
    if (!Shows(screen, text)) return false;
    if (seen != nullptr) *seen = screen;
    return true;
  });
}

void ProgramFixture::InstallMouse() {
  program.kit.mouse.installed = true;
  uikit::MouseInit(program.kit);
}

// The pointers lead into input.shown and are no copies, so they are good only while that list is
// left unchanged.
std::vector<const video::TextScreen*> ProgramFixture::ScreensWith(const std::string& text) const {
  std::vector<const video::TextScreen*> found;
  for (const video::TextScreen& s : input.shown) {
    if (FindRow(s, text) != 0) found.push_back(&s);
  }
  return found;
}

void ProgramFixture::FillPattern() {
  // Even columns get letters, odd ones the codes 176 to 178, and the colour stays within 0 to 127.
  // Row 1, column 2 gets the letter d in colour 9.
  for (int r = 1; r <= video::kRows; ++r)
    for (int c = 1; c <= video::kColumns; ++c)
      screen.Set(r, c,
                 {static_cast<std::uint8_t>(c % 2 == 0 ? 'a' + (r + c) % 26 : 176 + r % 3),
                  static_cast<std::uint8_t>((r * 7 + c) % 128)});
}

int ProgramFixture::Count(SpeakerEvent::Kind kind) const {
  int n = 0;
  for (const auto& e : speaker.events) n += e.kind == kind ? 1 : 0;
  return n;
}

link::LinkContext& ProgramFixture::Exchange() {
  if (!exchange_) {
    exchange_.emplace(link::LinkContext{program.kit, program.settings, program.link,
                                        program.decode.ValueTable, [this] {
                                          // ReadKey gives an empty text when no key is waiting;
                                          // such polls are not written down.
                                          std::string key = keyboard.ReadKey();
                                          if (!key.empty()) polled_keys.push_back(key);
                                        }});
  }
  return *exchange_;
}

// Changes the settings in memory only; DEFAULT.DAT stays as it was. COM1 is entry 0 of ComDevices.
void ProgramFixture::PrepareLink(const std::string& device, float ecm_type, bool verified) {
  config::Settings& s = program.settings;
  s.EcmMode = 0;
  s.EcmType = ecm_type;
  s.ComPort = 1;
  s.BaudRate = 8192;
  program.link.ComDevices[0] = device;
  program.link.LinkVerified = verified ? 1 : 0;
  uikit::SetColour(kit, kit.ColourTable[uikit::role::J], kit.ColourTable[uikit::role::A]);
  screen.ClearScreen();
}

void ProgramFixture::Prepare(const config::Settings& settings, FormFile forms) {
  input.keep_shown = false;  // a cycle test runs thousands of turns
  shell::SetConstants(program);
  // Start reads the settings and forms back from the directory, so they must be on disk; the copy
  // in memory below serves tests that go on without Start.
  StoreSettings(settings);
  StoreForms(settings.EcmType, forms);
  program.settings = settings;
  uikit::SetColour(kit, kit.ColourTable[uikit::role::J], kit.ColourTable[uikit::role::A]);
  screen.ClearScreen();
}

void ProgramFixture::Start() {
  // Both steps run before anything is thrown, so one message can tell of problems in either.
  std::string problems = LoadFormsAndOpenLog();
  shell::AddProblems(problems, logging::AllocateDiskBuffer(program.log, LogContext()));
  ThrowOnProblems("cannot start", problems);
}

shell::CycleWiring& ProgramFixture::Wiring() {
  if (!wiring_) wiring_.emplace(program);
  return *wiring_;
}

std::string ProgramFixture::LoadFormsAndOpenLog() {
  return shell::LoadFormsAndOpenLog(program, LogContext());
}

std::string ProgramFixture::StartLogging() {
  // Hands over the cycle's own load function, so that logging started here opens its log the way
  // the cycle does.
  return logging::StartLogging(program.log, LogContext(), Cycle().LoadFormsAndOpenLog);
}

std::string ProgramFixture::StopLogging(logging::StopKey key) {
  return logging::StopLogging(program.log, LogContext(), Cycle().LoadFormsAndOpenLog, key);
}

std::string ProgramFixture::LogCycle(float seconds) {
  // The clock moves before the reading is taken, so the record carries the new time: 0.25 s is
  // 250000 microseconds. With logging off the time still passes, and the result is empty.
  clock.Advance(static_cast<std::int64_t>(seconds * 1e6f));
  program.pages.CycleTime = os::SecondsSinceMidnight(clock);
  if (!logging::IsLogging(program.log)) return {};
  return logging::LogRecord(program.log, LogContext());
}

// The device and the link state are set before the port is opened. The settings must be in ECM
// mode by then, and a port that does not open throws with the program's own report.
void ProgramFixture::Connect(const std::string& device, bool verified) {
  program.link.ComDevices[0] = device;
  program.link.LinkVerified = verified ? 1 : 0;
  program.link.LinksToGo = verified ? 0 : 1;
  if (!link::OpenPort(Wiring().exchange)) throw std::runtime_error(program.link.PortReport);
}

void ProgramFixture::Turn(float seconds) {
  link::AcquisitionCycle(Cycle());
  clock.Advance(static_cast<std::int64_t>(static_cast<double>(seconds) * 1e6));
}

// The end is fixed at the start and turns are not cut short: turns of 0.3 s for a total of 1 s
// make four and end at 1.2 s, if the cycle itself takes no clock time.
void ProgramFixture::Turns(float seconds, float total) {
  const std::int64_t end =
      clock.MonotonicMicros() + static_cast<std::int64_t>(static_cast<double>(total) * 1e6);
  while (clock.MonotonicMicros() < end) Turn(seconds);
}

// The condition is tested before and after each cycle, so no wait follows once it holds. Running
// out of turns is not reported; the caller has to test the condition itself.
void ProgramFixture::LoopUntil(const std::function<bool()>& done, int max_turns) {
  for (int turn = 0; turn < max_turns && !done(); ++turn) {
    link::AcquisitionCycle(Cycle());
    if (done()) return;
    link::WaitForNextTurn(Cycle());
  }
}

std::vector<std::string> ProgramFixture::LogLines(const std::string& name) const {
  return Lines(ReadText(dir / name));
}

int ProgramFixture::LogRecords(const std::string& name) const {
  int records = 0;
  const std::vector<std::string> lines = LogLines(name);
  // The first two lines are the header; an empty line marks the end of a run and adds nothing.
  for (std::size_t i = 2; i < lines.size(); ++i) records += lines[i].empty() ? 0 : 1;
  return records;
}

std::vector<int> ProgramFixture::RunPages(int page) {
  std::vector<int> run;
  for (;;) {
    run.push_back(page);
    program.pages.CurrentPage = static_cast<float>(page);
    if (page == 1) {
      pages::RawBytePage(Cycle(), program.page_counters);
    } else if (page == 2) {
      pages::BitStatusPage(Cycle(), program.page_counters);
    } else if (page == 3) {
      pages::CellPage(Cycle(), program.cells);
    } else if (page == 4) {
      pages::SummaryPage(Cycle(), program.page_counters);
    } else if (page == 6) {
      pages::TroubleCodePage(Cycle());
    } else {
      return run;
    }
    const double next = uikit::TextNumber(kit.MessageText);
    // A page names its successor by leaving a number in MessageText. It is cleared before the next
    // page runs, so that an old number is not taken for that page's answer; a text that ends the
    // loop stays for the test to read. A 5 passes this check but runs no page, and ends the list
    // as its last entry.
    if (!(next > 0 && next < 7)) return run;
    kit.MessageText.clear();
    page = static_cast<int>(next);
  }
}

// Times must be added in rising order, because the watch compares only the next one not yet kept;
// an earlier time behind a later one would wait for it.
void ProgramFixture::LookAt(double seconds) {
  look_times.push_back(seconds);
}

config::Settings PageSettings(float ecm_type, float update_time) {
  config::Settings s = FixtureSettings(ecm_type, "GM122101.csv");
  s.EcmMode = 1;
  s.UpdateTime = update_time;
  return s;
}

}  // namespace gmecm::test
