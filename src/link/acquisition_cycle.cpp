#include "link/acquisition_cycle.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "decode/convert.hpp"
#include "decode/data_pack.hpp"
#include "decode/ecm_profile.hpp"
#include "link/memory_dump.hpp"
#include "logging/log_marks.hpp"
#include "os/clock.hpp"
#include "os/signals.hpp"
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
  const std::string& log_notice = !logging::IsLogging(ctx.log)   ? std::string()
                                  : ctx.log.VanishNotice.empty() ? s.MarkNotice
                                                                 : ctx.log.VanishNotice;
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

// A mark at the newest record of the running log (the M key, SIGUSR1): row 2 says it while
// the run goes on; a mark that could not be made is a problem like the log's others.
void MarkLog(CycleContext& ctx, std::string_view from) {
  const logging::MarkResult r = logging::MarkRecord(ctx.log, ctx.log_context, from);
  if (!r.marked) {
    Report(ctx, r.problem);
    return;
  }
  ctx.state.MarkNotice =
      "Mark " + std::to_string(r.number) + " at " + logging::ElapsedText(r.elapsed) + " s";
  if (ctx.ReportMark)
    ctx.ReportMark(ctx.state.MarkNotice + " (" + std::string(from) + ") in " +
                   logging::MarksPathOf(ctx.log.File.path()).filename().string());
  if (ctx.page.PlotterActive != 1 && !LinkLost(ctx.state)) DrawNotice(ctx);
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
  if (SourceOf(ctx).TakeKey(ctx, key)) return;
  if (key.size() == 1 && (key[0] == kF1Key || key[0] == kF2Key || key[0] == '\x1B')) {
    s.KeysAfterCommand.clear();
    page.PageCommand = PageCommand::Stop();
    // The key came before this turn's pack: the closing record replaces the newest one.
    if (logging::IsLogging(ctx.log)) Report(ctx, StopLog(ctx, logging::StopKey::kBeforeNewPack));
    return;
  }
  const std::string upper = uikit::UpperCase(key);
  // M marks the running log's newest record; it is no page's key (Right arrow is a zero
  // byte and "M", two characters), so it is neither a command nor an answer's key.
  if (upper == "M" && LogKeyWorksOn(page.CurrentPage) && page.PlotterActive != 1) {
    MarkLog(ctx, logging::kMarkFromKey);
    return;
  }
  if (upper == "D") {
    // Inside an exchange the rest of its reply is still on its way: the dump waits for it.
    if (place == PollPlace::kInExchange) {
      if (!s.DumpRunning) s.DumpPending = true;
    } else {
      DumpFromKey(ctx);
    }
  }
  const bool command = upper == "D" || upper == "P" || uikit::TextNumber(key) > 0 ||
                       uikit::InStr("LSXCGF", upper) > 0 || key == " ";
  if (upper == "P") page.PageCommand = PageCommand("P");
  if (uikit::TextNumber(key) > 0 || uikit::InStr("LSXCGF", upper) > 0)
    page.PageCommand = PageCommand(key);
  if (key == " ") page.PageCommand = PageCommand(" ");
  if (command) {
    s.KeysAfterCommand.clear();
  } else if (!page.PageCommand.IsEmpty() && s.KeysAfterCommand.size() < kKeysAfterCommandKept) {
    s.KeysAfterCommand += key;
  }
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

// A good pack (offline: the simulator's, replayed: a log's record) counts, ends a lost
// link, and is decoded; its malfunction codes join the run's. A pack known by its computed
// values alone (a Brief log's) is taken as it is, and its codes, in bytes nobody has, are
// not known.
void GoodPack(CycleContext& ctx, const FetchedPack& pack) {
  CycleState& s = ctx.state;
  const config::Settings& settings = ctx.settings;
  s.GoodPackCount += 1;
  const bool link_was_lost = LinkLost(s);
  s.FailedInRow = 0;
  s.LinkLostSince.clear();
  if (link_was_lost && ctx.page.PlotterActive != 1) DrawNotice(ctx);

  decode::DecodeState& d = ctx.decode;
  const decode::EcmProfile* ecm = decode::FindEcmProfile(settings.EcmType);
  if (!pack.RawBytes) {
    if (ecm != nullptr) {
      decode::TakeLoggedValues(d, *ecm);
    } else {
      d.PackProfile = nullptr;
    }
    return;
  }
  decode::DecodeDataPack(d, std::span<const int>(ctx.forms.StatusBytes).subspan(1), settings,
                         ctx.page.PaceClock, ctx.horsepower);
  if (!std::isnan(pack.Horsepower) && decode::HoldsGoodPack(d))
    util::At(d.ValueTable, decode::kHorsepowerValue) = pack.Horsepower;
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
      ctx.state.MarkNotice.clear();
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

// Row 2 from column 10 on a turn without another notice there: offline the offline notice,
// else what the source has to say (a replay's file, pace and place).
void DrawSourceNotice(CycleContext& ctx, const PackSource& source) {
  std::string text = ctx.source == nullptr && ctx.settings.EcmMode == 1
                         ? std::string(kOfflineNotice)
                         : source.Notice(ctx);
  if (text.empty()) return;
  text.resize(std::max(text.size(), kOfflineNotice.size()), ' ');
  ctx.kit.screen.MoveCursor(2, 10);
  ctx.kit.screen.PutText(text, false);
}

// A source that has ended brings no pack to wait for: L stops a running log at once, its
// closing record taking the newest one's place, as while the link is lost.
void SourceEnded(CycleContext& ctx) {
  if (!logging::IsLogging(ctx.log) || !TakeLogKey(ctx.page)) return;
  Report(ctx, StopLog(ctx, logging::StopKey::kBeforeNewPack));
  if (ctx.page.PlotterActive != 1) DrawLogStatus(ctx, true);
}

void AcquisitionTurn(CycleContext& ctx) {
  PageShared& page = ctx.page;
  PackSource& source = SourceOf(ctx);
  const bool plotter = page.PlotterActive == 1;
  if (!plotter && !ctx.state.LogNoticeShown && !LinkLost(ctx.state)) DrawSourceNotice(ctx, source);
  if (os::TakeMarkRequest()) MarkLog(ctx, logging::kMarkFromSignal);
  if (!plotter) PollKeys(ctx);
  if (!source.PackDue(ctx)) {
    if (source.Ended()) SourceEnded(ctx);
    return;
  }

  const FetchedPack pack = source.FetchPack(ctx);
  ctx.state.ExchangeCount += 1;
  if (pack.LinkStatus != kLinkGood) {
    FailedExchange(ctx, pack.LinkStatus);
    if (ctx.AfterExchange) ctx.AfterExchange();
    return;
  }
  GoodPack(ctx, pack);
  ActOnKeys(ctx);
  LogPack(ctx);
  // Again with the pack, so that what row 2 says of it stands beside its values.
  if (!plotter && !ctx.state.LogNoticeShown) DrawSourceNotice(ctx, source);
  Report(ctx, source.TakeProblem());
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
  return SourceOf(ctx).MillisecondsToNextPack(ctx);
}

void WaitForNextTurn(CycleContext& ctx, int max_ms) {
  const int due_ms = MillisecondsToNextCycle(ctx);
  if (due_ms <= 0 || ctx.state.DumpPending) return;
  const int wait_ms = std::min(due_ms, std::max(0, max_ms));
  // A byte arriving wakes the turn, but bytes already waiting (noise between exchanges,
  // which the next exchange deals with) must not keep waking it.
  serial::SerialPort& port = ctx.exchange.link.port;
  int wake_fd = -1;
  if (&SourceOf(ctx) == &ctx.exchange_source && port.IsOpen() && port.BytesWaiting() == 0)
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
  // A replay (or another source with no ECM behind it) says so where the link stands.
  std::string no_ecm;
  banner += SourceOf(ctx).HasEcm(no_ecm) ? " ECM Link: " : " REPLAY: ";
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
