#include "link/acquisition_cycle.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "decode/data_pack.hpp"
#include "decode/ecm_profile.hpp"
#include "link/memory_dump.hpp"
#include "os/clock.hpp"
#include "uikit/console.hpp"
#include "uikit/func2.hpp"
#include "uikit/message_fit.hpp"
#include "uikit/number_text.hpp"
#include "uikit/picture.hpp"
#include "uikit/text.hpp"
#include "util/one_based.hpp"

namespace gmecm::link {
namespace {

// The most of KeysAfterCommand kept: enough for a few keys typed ahead of a question.
constexpr std::size_t kKeysAfterCommandKept = 8;

constexpr std::string_view kOfflineNotice =
    "NOT CONNECTING, OFFLINE MODE!! CHECK DEFAULT SETTINGS!!";

// The second failed exchange in a row makes a lost link: one damaged reply is not.
constexpr int kFailuresOfALostLink = 2;

bool LinkLost(const CycleState& s) {
  return s.FailedInRow >= kFailuresOfALostLink;
}

// Row 2 from column 10, where offline the offline notice stands and no page draws: the lost
// link's notice; else, while the run it belongs to goes on, what became of a data log that
// vanished from the folder (logging::DataLog::VanishNotice); else blanks where one of them
// stood. Offline no link is lost, and the offline notice gives way to the log's. While the
// link is lost no record is taken, so the recording mark (row 25, columns 41-47) is put out
// rather than left standing lit.
void DrawNotice(CycleContext& ctx) {
  uikit::Kit& kit = ctx.kit;
  CycleState& s = ctx.state;
  const bool lost = LinkLost(s);
  const std::string& log_notice =
      logging::IsLogging(ctx.log) ? ctx.log.VanishNotice : std::string();
  std::string text = lost ? LinkLostNotice(s.LinkLostSince) : log_notice;
  s.LogNoticeShown = !lost && !log_notice.empty();
  const bool offline_notice = text.empty() && ctx.settings.EcmMode == 1;
  if (offline_notice) text = kOfflineNotice;
  const int fg = kit.foreground, bg = kit.background;
  const int row = kit.screen.CurrentRow(), column = kit.screen.CurrentColumn();
  kit.screen.MoveCursor(2, 10);
  uikit::SetColour(kit,
                   text.empty() || offline_notice ? uikit::pair::kText : uikit::pair::kInfoBar);
  kit.screen.PutText(text, false);
  kit.screen.PutSpaces(
      std::max(0, static_cast<int>(kOfflineNotice.size()) - static_cast<int>(text.size())));
  if (lost) {
    uikit::SetColour(kit, uikit::pair::kText);
    kit.screen.MoveCursor(25, 41);
    kit.screen.PutSpaces(7);
  }
  uikit::SetColour(kit, fg, bg);
  kit.screen.MoveCursor(row, column);
}

// Row 25: "Log:" in the current colours, the log state, and while logging the file name.
// `blank_when_off` wipes the 40 columns a file name used.
void DrawLogStatus(CycleContext& ctx, bool blank_when_off) {
  uikit::Kit& kit = ctx.kit;
  const uikit::ColourRoles& t = ctx.kit.ColourTable;
  kit.screen.MoveCursor(25, 1);
  kit.screen.PutText("Log:", false);
  uikit::SetColour(kit, uikit::pair::kInfoBar);
  kit.screen.PutText(ctx.log.LogState, false);
  uikit::SetColour(kit, uikit::pair::kText);
  if (logging::IsLogging(ctx.log)) {
    uikit::SetColour(kit, 15, t[uikit::role::G]);
    kit.screen.PutText(" saving to file : " + ctx.settings.LogFileName, false);
    uikit::SetColour(kit, uikit::pair::kText);
  } else if (blank_when_off) {
    kit.screen.PutSpaces(40);
  }
  // A log notice on row 2 goes with the log status: up while its run goes on.
  const bool log_notice = logging::IsLogging(ctx.log) && !ctx.log.VanishNotice.empty();
  if (!LinkLost(ctx.state) && (log_notice || ctx.state.LogNoticeShown)) DrawNotice(ctx);
}

// One offline data pack: the raw bytes start at 128 and each walks by -2..2 per pack.
void SimulateDataPack(CycleState& s, decode::ValueSlots& values) {
  if (s.OfflineSeeded == 0) {
    for (int slot = 1; slot <= decode::kRawByteCount; ++slot) util::At(values, slot) = 128;
    s.OfflineSeeded = 1;
  }
  for (int slot = 1; slot <= decode::kRawByteCount; ++slot) {
    // A uniform real in [0, 1) from the generator's top 24 bits.
    const float r = static_cast<float>(s.OfflineRandom() >> 8) * (1.0f / 16777216.0f);
    const float step = std::floor(r * 5.0f - 2.0f);
    float& v = util::At(values, slot);
    v = std::clamp(v + step, 0.0f, 255.0f);
  }
}

// The offline malfunction codes: about once in 40 packs (ten seconds at four packs a
// second) one more code of the ECM type is set, up to three at a time; about once in 300
// one that is set goes away again, as an intermittent fault would. They stand in data pack bytes
// 3-7, instead of those bytes' walk.
constexpr std::size_t kCodeSetChance = 40;
constexpr std::size_t kCodeGoneChance = 300;
constexpr int kMostSimulatedCodes = 3;
constexpr int kFirstMalfunctionByte = 3;

void SimulateCodes(CycleState& s, const decode::EcmProfile& ecm, decode::ValueSlots& values) {
  struct Bit {
    std::size_t byte;
    int mask;
  };
  std::vector<Bit> used, set;
  for (const decode::MalfunctionByte& byte : ecm.MalfunctionCodes) {
    const auto index = static_cast<std::size_t>(byte.Byte - kFirstMalfunctionByte);
    if (index >= s.OfflineCodeBytes.size()) continue;
    for (int bit = 0; bit < 8; ++bit) {
      const Bit b{index, 1 << bit};
      if (!byte.Bits[static_cast<std::size_t>(bit)].Used()) continue;
      used.push_back(b);
      if ((s.OfflineCodeBytes[index] & b.mask) != 0) set.push_back(b);
    }
  }
  const auto draw = static_cast<std::size_t>(s.OfflineCodeRandom());
  const auto pick = static_cast<std::size_t>(s.OfflineCodeRandom());
  if (draw % kCodeSetChance == 0 && static_cast<int>(set.size()) < kMostSimulatedCodes &&
      !used.empty()) {
    const Bit& b = used[pick % used.size()];
    s.OfflineCodeBytes[b.byte] |= b.mask;
  } else if (draw % kCodeGoneChance == 1 && !set.empty()) {
    const Bit& b = set[pick % set.size()];
    s.OfflineCodeBytes[b.byte] &= ~b.mask;
  }
  for (std::size_t i = 0; i < s.OfflineCodeBytes.size(); ++i)
    util::At(values, kFirstMalfunctionByte + static_cast<int>(i)) =
        static_cast<float>(s.OfflineCodeBytes[i]);
}

constexpr double kSecondsPerDay = 86400;

// The reading SecondsSinceMidnight gives during clock tick `tick`.
float TickReading(double tick) {
  return static_cast<float>(tick / os::kTicksPerSecond);
}

// Whether a call at clock reading `now` gets past the pacing gate (or restarts the
// schedule), in the cycle's own single-precision arithmetic.
bool CycleDueAt(float pace_clock, float update_time, float now) {
  const float distance = std::fabs(pace_clock - now);
  if (distance > kResyncSeconds && distance > update_time) return true;
  return !(now - pace_clock < update_time);
}

// The recording mark's step that goes with every record logged, unless the plotter owns
// the screen.
void MarkRecording(CycleContext& ctx) {
  if (ctx.page.PlotterActive == 1) return;
  logging::UpdateRecordingMark(ctx.log.RecordingMark, ctx.kit.screen, ctx.kit.ColourTable,
                               os::SecondsSinceMidnight(ctx.kit.clock));
}

// Stops a running log; its closing record takes the recording mark's step first.
std::string StopLog(CycleContext& ctx, logging::StopKey key) {
  if (logging::IsLogging(ctx.log)) MarkRecording(ctx);
  return logging::StopLogging(ctx.log, ctx.log_context, ctx.LoadFormsAndOpenLog, key);
}

void Report(CycleContext& ctx, const std::string& problems) {
  if (problems.empty()) return;
  if (ctx.ReportProblems) {
    ctx.ReportProblems(problems);
  } else {
    ShowProblems(ctx.kit, problems);
  }
}

void ClearAndShowStatusLine(CycleContext& ctx) {
  ctx.kit.screen.ClearScreen();
  ShowStatusLine(ctx);
}

// The D key: the memory dump over whatever screen is showing, which comes back after it;
// a log that D stopped shows as stopped.
void RunMemoryDumpFromKey(CycleContext& ctx, bool stopped_log) {
  video::TextScreen& screen = ctx.kit.screen;
  const video::SavedRect saved = screen.SaveRect(1, 1, video::kRows, video::kColumns);
  const int top = screen.ViewportTop(), bottom = screen.ViewportBottom();
  const int row = screen.CurrentRow(), column = screen.CurrentColumn();
  const int fg = ctx.kit.foreground, bg = ctx.kit.background;
  MemoryDumpPage(ctx);
  screen.RestoreRect(saved);
  screen.SetViewport(top, bottom);
  if (stopped_log && ctx.page.PlotterActive != 1) DrawLogStatus(ctx, true);
  uikit::SetColour(ctx.kit, fg, bg);
  screen.MoveCursor(row, column);
}

// D: a running log stops, and the dump runs unless one runs already. D is read before the
// turn's pack (between exchanges), or inside an exchange with the dump run after the turn
// that logged its pack: either way no new pack waits for the closing record, which therefore
// replaces the newest one instead of repeating it at the same time.
void DumpFromKey(CycleContext& ctx) {
  const bool logging_on = logging::IsLogging(ctx.log);
  if (logging_on) Report(ctx, StopLog(ctx, logging::StopKey::kBeforeNewPack));
  if (!ctx.state.DumpRunning) RunMemoryDumpFromKey(ctx, logging_on);
}

void RunPendingDump(CycleContext& ctx) {
  CycleState& s = ctx.state;
  if (!s.DumpPending || s.DumpRunning) return;
  s.DumpPending = false;
  DumpFromKey(ctx);
}

enum class PollPlace { kBetweenExchanges, kInExchange };

void PollKeysAt(CycleContext& ctx, PollPlace place) {
  keys::Keyboard& keyboard = ctx.kit.keyboard;
  CycleState& s = ctx.state;
  PageShared& page = ctx.page;
  keyboard.AssignSoftKey(1, std::string(1, kF1Key));
  keyboard.AssignSoftKey(2, std::string(1, kF2Key));
  s.LastKey = keyboard.ReadKey();
  if (s.LastKey.empty()) return;
  keyboard.AssignSoftKey(1, "");
  keyboard.AssignSoftKey(2, "");

  const std::string& key = s.LastKey;
  if (key.size() == 1 && (key[0] == kF1Key || key[0] == kF2Key || key[0] == '\x1B')) {
    s.KeysAfterCommand.clear();
    page.PageCommand = PageCommand::Stop();
    // The key came before this turn's pack: the closing record replaces the newest one.
    if (logging::IsLogging(ctx.log)) Report(ctx, StopLog(ctx, logging::StopKey::kBeforeNewPack));
    return;
  }
  const std::string upper = uikit::UpperCase(key);
  if (upper == "D") {
    // Inside an exchange the rest of its reply is still on its way: the dump waits for it.
    if (place == PollPlace::kInExchange) {
      if (!s.DumpRunning) s.DumpPending = true;
    } else {
      DumpFromKey(ctx);
    }
  }
  const bool command = upper == "D" || upper == "P" || uikit::TextNumber(key) > 0 ||
                       uikit::InStr("LSXC", upper) > 0 || key == " ";
  if (upper == "P") page.PageCommand = PageCommand("P");
  if (uikit::TextNumber(key) > 0 || uikit::InStr("LSXC", upper) > 0)
    page.PageCommand = PageCommand(key);
  if (key == " ") page.PageCommand = PageCommand(" ");
  if (command) {
    s.KeysAfterCommand.clear();
  } else if (!page.PageCommand.IsEmpty() && s.KeysAfterCommand.size() < kKeysAfterCommandKept) {
    s.KeysAfterCommand += key;
  }
}

// The pacing gate: the cycle's clock reading, and whether an update is due. A long time
// away from the loop (a message box, the dump) starts the schedule again from now instead
// of catching up; otherwise the schedule advances by whole steps, so that a late cycle is
// followed by catch-up cycles back to back.
bool PacingGateOpens(CycleContext& ctx) {
  PageShared& page = ctx.page;
  const float update_time = ctx.settings.UpdateTime;
  page.CycleTime = os::SecondsSinceMidnight(ctx.kit.clock);
  const float distance = std::fabs(page.PaceClock - page.CycleTime);
  if (distance > kResyncSeconds && distance > update_time) page.PaceClock = page.CycleTime;
  if (page.CycleTime - page.PaceClock < update_time) return false;
  page.PaceClock = page.PaceClock + update_time;
  return true;
}

// The L key, taken (emptied) when it is the pending command on a screen where it works.
bool TakeLogKey(PageShared& page) {
  if (!page.PageCommand.IsLogKey() || !LogKeyWorksOn(page.CurrentPage)) return false;
  page.PageCommand.Clear();
  return true;
}

// A failed exchange only counts: the values keep the last good pack and nothing is logged.
// The second in a row makes the link lost. L stops a running log at once: there is no pack
// to wait for while the link is lost (the closing record repeats the last good one in
// place of the newest).
void FailedExchange(CycleContext& ctx, float status) {
  CycleState& s = ctx.state;
  const bool plotter = ctx.page.PlotterActive == 1;
  s.LastLinkError = status;
  s.ErrorCount += 1;
  if (s.FailedInRow == 0) s.LinkLostSince = os::TimeText(ctx.kit.clock);
  s.FailedInRow += 1;
  if (s.FailedInRow == kFailuresOfALostLink && !plotter) DrawNotice(ctx);
  if (logging::IsLogging(ctx.log) && TakeLogKey(ctx.page)) {
    Report(ctx, StopLog(ctx, logging::StopKey::kBeforeNewPack));
    if (!plotter) DrawLogStatus(ctx, true);
  }
}

// A good pack (offline: the simulator's) counts, ends a lost link, and is decoded; its
// malfunction codes join the run's.
void GoodPack(CycleContext& ctx) {
  CycleState& s = ctx.state;
  const config::Settings& settings = ctx.settings;
  s.GoodPackCount += 1;
  const bool link_was_lost = LinkLost(s);
  s.FailedInRow = 0;
  s.LinkLostSince.clear();
  if (link_was_lost && ctx.page.PlotterActive != 1) DrawNotice(ctx);

  decode::DecodeState& d = ctx.decode;
  const decode::EcmProfile* ecm = decode::FindEcmProfile(settings.EcmType);
  if (settings.EcmMode == 1) {
    SimulateDataPack(s, d.ValueTable);
    if (ecm != nullptr) SimulateCodes(s, *ecm, d.ValueTable);
  }
  decode::DecodeDataPack(d, std::span<const int>(ctx.forms.StatusBytes).subspan(1), settings,
                         ctx.page.PaceClock, ctx.horsepower);
  if (ecm != nullptr) decode::NoteCodes(s.Codes, *ecm, d.ValueTable, os::TimeText(ctx.kit.clock));
}

// The keys the cycle acts on after a good pack: L starts or stops the data log, a page
// digit shows the new page's banner at once (the digit stays for the page loop to end on).
void ActOnKeys(CycleContext& ctx) {
  PageShared& page = ctx.page;
  uikit::Kit& kit = ctx.kit;
  if (TakeLogKey(page)) {
    std::string problems;
    if (ctx.log.LogState == logging::kLogOff) {
      problems = logging::StartLogging(ctx.log, ctx.log_context, ctx.LoadFormsAndOpenLog);
    } else {
      problems = StopLog(ctx, logging::StopKey::kAfterNewPack);
      kit.screen.MoveCursor(25, 7);
      kit.screen.PutSpaces(60);
    }
    Report(ctx, problems);
    if (page.PlotterActive != 1) DrawLogStatus(ctx, false);
  }
  const auto next_page = static_cast<float>(page.PageCommand.PageNumber());
  if (page.PageCommand.IsPageNumber() && next_page != page.CurrentPage) {
    page.CurrentPage = next_page;
    ClearAndShowStatusLine(ctx);
  }
}

// While logging: the recording mark's step and the pack's record. A write that failed
// stopped the log, a log that vanished goes on in another file: the status line says so
// at once.
void LogPack(CycleContext& ctx) {
  if (!logging::IsLogging(ctx.log)) return;
  MarkRecording(ctx);
  const int vanished = ctx.log.VanishedLogs;
  Report(ctx, logging::LogRecord(ctx.log, ctx.log_context));
  if ((!logging::IsLogging(ctx.log) || ctx.log.VanishedLogs != vanished) &&
      ctx.page.PlotterActive != 1)
    DrawLogStatus(ctx, true);
}

void AcquisitionTurn(CycleContext& ctx) {
  PageShared& page = ctx.page;
  const bool plotter = page.PlotterActive == 1;
  if (ctx.settings.EcmMode == 1 && !plotter && !ctx.state.LogNoticeShown) {
    ctx.kit.screen.MoveCursor(2, 10);
    ctx.kit.screen.PutText(kOfflineNotice, false);
  }
  if (!plotter) PollKeys(ctx);
  if (!PacingGateOpens(ctx)) return;

  RunExchange(ctx.exchange);
  ctx.state.ExchangeCount += 1;
  if (const float status = ctx.exchange.link.LinkStatus; status != 0) {
    FailedExchange(ctx, status);
    if (ctx.AfterExchange) ctx.AfterExchange();
    return;
  }
  GoodPack(ctx);
  ActOnKeys(ctx);
  LogPack(ctx);
  if (ctx.AfterExchange) ctx.AfterExchange();
  // The plotter runs the cycle itself until it is left, so this turn's pack is logged
  // first, at this turn's time.
  if (page.PageCommand.IsPlotter() && ctx.Plotter) ctx.Plotter();
}

}  // namespace

void ShowProblems(uikit::Kit& kit, const std::string& problems) {
  if (problems.empty()) return;
  kit.MessageText = uikit::PlainText(problems);
  uikit::ShowMessage(kit, uikit::MessageKind::kFault);
}

void PollKeys(CycleContext& ctx) {
  RunPendingDump(ctx);
  PollKeysAt(ctx, PollPlace::kBetweenExchanges);
}

void PollKeysInExchange(CycleContext& ctx) {
  PollKeysAt(ctx, PollPlace::kInExchange);
}

void AcquisitionCycle(CycleContext& ctx) {
  AcquisitionTurn(ctx);
  RunPendingDump(ctx);
}

std::string LinkLostNotice(const std::string& since) {
  return "Link lost since " + since + ", showing the last good values";
}

int MillisecondsToNextCycle(const CycleContext& ctx) {
  const float pace_clock = ctx.page.PaceClock;
  const float update_time = ctx.settings.UpdateTime;
  const double exact = os::ExactSecondsSinceMidnight(ctx.kit.clock);
  const double tick = std::floor(exact * os::kTicksPerSecond);
  if (CycleDueAt(pace_clock, update_time, TickReading(tick))) return 0;
  // The clock reading moves in ticks, so the gate opens at the start of a tick: the first
  // one at which the cycle's own arithmetic lets it through. Not due now, the gate stays
  // shut while the reading climbs towards the schedule and, once open, stays open, so the
  // first open tick is found by halving. The search looks no further than a day ahead.
  const double span =
      std::min(static_cast<double>(std::max(update_time, kResyncSeconds)) + 1, kSecondsPerDay);
  double shut = tick;
  double open = tick + std::ceil(span * os::kTicksPerSecond) + 1;
  if (!CycleDueAt(pace_clock, update_time, TickReading(open))) return kMaxTurnWaitMs;
  while (open - shut > 1) {
    const double middle = std::floor((shut + open) / 2);
    (CycleDueAt(pace_clock, update_time, TickReading(middle)) ? open : shut) = middle;
  }
  const double wait_ms = (open / os::kTicksPerSecond - exact) * 1000.0;
  // One millisecond more, so that the wake-up lands inside the tick, not at its edge.
  return std::max(1, static_cast<int>(std::ceil(wait_ms)) + 1);
}

void WaitForNextTurn(CycleContext& ctx, int max_ms) {
  const int due_ms = MillisecondsToNextCycle(ctx);
  if (due_ms <= 0 || ctx.state.DumpPending) return;
  const int wait_ms = std::min(due_ms, std::max(0, max_ms));
  // A byte arriving wakes the turn, but bytes already waiting (noise between exchanges,
  // which the next exchange deals with) must not keep waking it.
  serial::SerialPort& port = ctx.exchange.link.port;
  int wake_fd = -1;
  if (ctx.settings.EcmMode != 1 && port.IsOpen() && port.BytesWaiting() == 0)
    wake_fd = port.Descriptor();
  const std::span<const int> fds =
      wake_fd >= 0 ? std::span<const int>(&wake_fd, 1) : std::span<const int>();
  ctx.kit.keyboard.WaitForInput(wait_ms, fds);
}

void ClearSimulatedCodes(CycleState& state) {
  state.OfflineCodeBytes.fill(0);
}

void ShowStatusLine(CycleContext& ctx) {
  uikit::Kit& kit = ctx.kit;
  kit.screen.MoveCursor(1, 1);
  uikit::SetColour(kit, uikit::pair::kTitle);
  std::string banner = "   -=> Tarvel Software: GM ";
  if (const decode::EcmProfile* ecm = decode::FindEcmProfile(ctx.settings.EcmType))
    banner += ecm->ShortName;
  banner += " ECM Link: ";
  // The trouble code page, which the menu's digits reach too, names its own key.
  banner +=
      uikit::Picture(ctx.page.CurrentPage == 6 ? "Page #/6 (1-6,ESC=Quit,L=Log,C=Clear) <=-  "
                                               : "Page #/5 (1-5,ESC=Quit,L=Log,P=plot) <=-   ",
                     {ctx.page.CurrentPage});
  kit.screen.PutText(banner, false);
  uikit::SetColour(kit, uikit::pair::kText);
  DrawLogStatus(ctx, true);
  if (LinkLost(ctx.state) && ctx.page.PlotterActive != 1) DrawNotice(ctx);
}

}  // namespace gmecm::link
