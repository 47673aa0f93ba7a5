#include "plotter/plotter.hpp"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "decode/state.hpp"
#include "os/files.hpp"
#include "os/safe_file.hpp"
#include "os/stream_file.hpp"
#include "plotter/log_file.hpp"
#include "plotter/log_loader.hpp"
#include "plotter/plot_layout.hpp"
#include "plotter/plot_picture.hpp"
#include "plotter/plot_screens.hpp"
#include "plotter/plot_view.hpp"
#include "uikit/func2.hpp"
#include "uikit/number_text.hpp"
#include "uikit/text.hpp"
#include "util/printable.hpp"

namespace gmecm::plotter {
namespace {

constexpr std::string_view kEscape = "\x1B";
// Where G says what it wrote, and the plot which layout it took without its file: the
// heading row left of "Min".
constexpr int kPictureNoteRow = 18;
constexpr int kPictureNoteWidth = 50;
constexpr int kPictureNoteColour = 14;
// A plot layout is a few lines: a larger file is no layout.
constexpr std::size_t kMaxLayoutBytes = std::size_t{1} << 16;

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Reads a file under the file error handler: nothing when it could not be read (the
// handler has said why).
std::optional<std::string> ReadUnderHandler(uikit::Kit& kit, const std::filesystem::path& path,
                                            std::size_t max_bytes) {
  os::FileBytes file;
  const os::FileResult result = uikit::RunFileOperation(kit, [&] {
    file = os::ReadFileBytes(path, max_bytes);
    return file.result;
  });
  if (!result.ok) return std::nullopt;
  return Text(file.bytes);
}

// `name` as typed, else the one file that matches it ignoring case; a missing one goes to
// the file error handler as a file that was not found.
std::optional<std::filesystem::path> FindUnderHandler(uikit::Kit& kit, std::string_view name) {
  std::optional<std::filesystem::path> found = FindLogFile(kit.work_dir, name);
  if (!found) {
    uikit::RunFileOperation(
        kit, [&] { return os::Failure(ENOENT, "Cannot open", kit.work_dir / std::string(name)); });
  }
  return found;
}

// The layout file `name`; nothing when it is not there or could not be read (the file
// error handler has said why).
std::optional<PlotLayout> ReadLayout(uikit::Kit& kit, const std::string& name) {
  const std::optional<std::filesystem::path> path = FindUnderHandler(kit, name);
  if (!path) return std::nullopt;
  const std::optional<std::string> text = ReadUnderHandler(kit, *path, kMaxLayoutBytes);
  if (!text) return std::nullopt;
  std::vector<std::string> problems;
  const PlotLayout layout = ParsePlotLayout(*text, problems);
  std::string words;
  for (const std::string& problem : problems) {
    if (!words.empty()) words += '\r';
    words += name + ": " + problem;
  }
  link::ShowProblems(kit, words);
  return layout;
}

// The log's points in the layout's fields; none when it could not be read. The header is
// shown on the line below the question, a fault in the file in a fault box.
PlotPoints LoadPoints(uikit::Kit& kit, const std::string& name, const PlotLayout& layout) {
  const std::optional<std::filesystem::path> path = FindUnderHandler(kit, name);
  if (!path) return {};
  // Read as far as the points go: a log of any size loads in the same memory.
  os::InputFile input;
  if (!uikit::RunFileOperation(kit, [&] { return input.Open(*path); }).ok) return {};
  logging::FileSource source(input);
  const LoadedLog log = LoadDataLog(source);
  kit.screen.PutText(log.HeaderText, true);
  std::string problems = log.Problem.empty() ? std::string() : name + ": " + log.Problem;
  PlotPoints points = PointsOfLog(log, layout);
  // The log's marks, as dashed lines at their records.
  logging::MarksRead marks = logging::ReadMarks(*path, log.FirstLine);
  const std::string unplaced = PlaceMarks(points, log, std::move(marks.marks));
  for (const std::string* words : {&std::as_const(marks.problem), &unplaced})
    if (!words->empty()) problems += (problems.empty() ? "" : "\r") + *words;
  link::ShowProblems(kit, problems);
  return points;
}

// One run of the plotter: what it changes in the cycle's context while it runs, put back
// however the run ends (Esc, or a quit request unwinding through it).
class PlotRun {
 public:
  PlotRun(link::CycleContext& ctx, video::GraphicsScreen& g)
      : ctx_(ctx),
        g_(g),
        // The plot loop reads the keys itself, also those typed while an exchange waits.
        saved_poll_(std::exchange(ctx.exchange.PollKeys, [] {})),
        saved_report_(ctx.ReportProblems) {
    ctx_.ReportProblems = [this](const std::string& words) { Report(words); };
    ctx_.page.PlotterActive = 1;
    ctx_.page.PageCommand.Clear();
  }
  PlotRun(const PlotRun&) = delete;
  PlotRun& operator=(const PlotRun&) = delete;
  ~PlotRun() {
    ctx_.exchange.PollKeys = std::move(saved_poll_);
    ctx_.ReportProblems = std::move(saved_report_);
    g_.SwitchToText(ctx_.kit.screen);
    ctx_.page.PlotterActive = 0;
  }

  void Run();

 private:
  // A fault box while the graphics are up: the text screen comes back for it.
  void Report(const std::string& words) {
    if (saved_report_) {
      saved_report_(words);
      return;
    }
    if (!g_.Shown()) {
      link::ShowProblems(ctx_.kit, words);
      return;
    }
    g_.SwitchToText(ctx_.kit.screen);
    link::ShowProblems(ctx_.kit, words);
    g_.SwitchToGraphics(ctx_.kit.screen);
    view_.Redraw = true;
  }

  bool Start();
  // The good packs of the run so far: exchanges less failed ones.
  float GoodPacks() const { return ctx_.state.ExchangeCount - ctx_.state.ErrorCount; }
  // S in the layout editor.
  bool SaveLayoutAs(std::string name, const PlotLayout& layout);
  // One pass of the plot loop on `key` (empty: none), typed or not.
  void Pass(const std::string& key, bool typed);
  std::string WritePicture() const;
  void Leave();
  PlotContent Content() const {
    return {layout_,
            points_,
            ctx_.forms,
            source_,
            decode::HoldsGoodPack(ctx_.decode) ? &ctx_.decode.ValueTable : nullptr,
            ctx_.log.LogState,
            ctx_.settings.LogFileName};
  }

  link::CycleContext& ctx_;
  video::GraphicsScreen& g_;
  std::function<void()> saved_poll_;
  std::function<void(const std::string&)> saved_report_;

  PlotLayout layout_;
  PlotPoints points_;
  PlotSource source_ = PlotSource::kLive;
  PlotView view_;
  bool log_loaded_ = false;
  std::string picture_stem_;   // file mode: the log's name without its ending
  std::string picture_note_;   // what G did, shown until the next key
  std::string layout_note_;    // the layout the plot took without its file, until K
  float last_good_packs_ = 0;  // live: the good packs of the run when the last point came
  float last_redraw_ = 0;
};

bool PlotRun::Start() {
  uikit::Kit& kit = ctx_.kit;
  const std::optional<std::string> layout_name = AskForFile(kit, kLayoutPrompt, ".plt");
  if (!layout_name) return false;
  const std::optional<std::string> log_name = AskForFile(kit, kLogPrompt, ".csv");
  if (!log_name) return false;
  source_ = log_name->empty() || uikit::UpperCase(*log_name) == "L" ? PlotSource::kLive
                                                                    : PlotSource::kFile;
  const std::string layout_file =
      layout_name->empty() ? std::string(kDefaultLayoutFile) : *layout_name;
  const std::optional<PlotLayout> layout = ReadLayout(kit, layout_file);
  // Without its file the plot shows the first values, as gmecm plot does, and says so.
  layout_ = layout.value_or(FallbackPlotLayout());
  layout_note_ = layout ? std::string() : "No " + layout_file + ": " + FallbackLayoutText();
  view_ = PlotView{};
  picture_stem_ = PictureStem(*log_name);
  if (source_ == PlotSource::kLive) {
    points_.Count = kMaxPlotPoints;
  } else if (log_name->size() > 3) {
    points_ = LoadPoints(kit, *log_name, layout_);
    log_loaded_ = true;
    if (const std::optional<std::filesystem::path> found = FindLogFile(kit.work_dir, *log_name))
      picture_stem_ = PictureStem(found->filename().string());
  } else {
    points_.Count = kMaxPlotPoints;  // a short name: 1000 points at zero
  }
  last_good_packs_ = GoodPacks();
  last_redraw_ = ctx_.page.PaceClock;
  return true;
}

// A layout is saved as a .plt file (a name without that ending gets it) through the one way
// to write a file: never over a file of another kind (a data log, DEFAULT.DAT), never
// through a link or out of the folder, and over an earlier layout only after a yes.
bool PlotRun::SaveLayoutAs(std::string name, const PlotLayout& layout) {
  uikit::Kit& kit = ctx_.kit;
  if (!os::HasExtension(name, ".plt")) name += ".plt";
  const os::SaveCheck check = os::CheckSaveName(kit.work_dir, name, os::FileKind::kPlotLayout);
  if (!check.result.ok) {
    Report(check.result.message + ".\rThe layout is not saved.");
    return false;
  }
  if (check.exists) {
    g_.PutText(kEditorKeyRow, 1, uikit::Spaces(78), 15, 0);
    if (!ConfirmOnGraphics(kit, g_, kEditorKeyRow, 1,
                           util::Printable(name) + " is there already. Replace it? (Y/N)"))
      return false;
  }
  const std::string text = PlotLayoutText(layout);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  const os::FileResult r = os::WriteFileAtomically(
      check.path, bytes, check.exists ? os::Replace::kYes : os::Replace::kNo);
  if (!r.ok) Report(r.message + ".\rThe layout is not saved.");
  return r.ok;
}

// G: the picture as it stands, before the note goes on it, in the current folder.
std::string PlotRun::WritePicture() const {
  const std::string stem =
      source_ == PlotSource::kLive ? PictureStem(ctx_.settings.LogFileName) : picture_stem_;
  const PictureWritten written = WritePlotPicture(g_, ctx_.kit.work_dir, stem);
  if (!written.result.ok) {
    return "Picture not written: " + (written.path.empty()
                                          ? "no free name for " + stem
                                          : os::ErrorText(written.result.error_number));
  }
  return "Picture written: " + written.path.filename().string();
}

void PlotRun::Pass(const std::string& key, bool typed) {
  if (!key.empty()) picture_note_.clear();
  if (typed && !key.empty()) ctx_.page.PageCommand = link::PageCommand(key);
  link::AcquisitionCycle(ctx_);

  const RangeChange change = ApplyKey(view_, key);
  if (SettleView(view_, points_.Count, source_)) {
    UpdateRanges(view_, points_, layout_.FieldCount, change);
    uikit::Kit& kit = ctx_.kit;
    g_.SwitchToGraphics(kit.screen);
    if (key == "K") {
      EditLayout(kit, g_, ctx_.forms, layout_,
                 [this](const std::string& name, const PlotLayout& layout) {
                   return SaveLayoutAs(name, layout);
                 });
      ctx_.page.PageCommand.Clear();
      layout_note_.clear();  // the layout is the editor's now
    }
    if (key == "H") ShowPlotHelp(kit, g_);
    const PlotContent content = Content();
    const bool redrawn = view_.Redraw;
    if (view_.Redraw) {
      view_.Redraw = false;
      DrawPlotCurves(g_, view_, content);
    }
    DrawPlotNumbers(g_, view_, content);
    if (key == "G") picture_note_ = WritePicture();
    // (on row 18's left half, which only a redraw clears; the numbers rewrite row 30)
    const std::string& note = picture_note_.empty() ? layout_note_ : picture_note_;
    if (!note.empty() && (redrawn || key == "G"))
      g_.PutText(kPictureNoteRow, 1, uikit::Left(note, kPictureNoteWidth), kPictureNoteColour, 0);
  }

  if (source_ == PlotSource::kLive) {
    // A point for each good pack: a failed exchange brings no values, and a point of the
    // last good pack's at a later time would be one no pack sent.
    if (GoodPacks() != last_good_packs_) {
      last_good_packs_ = GoodPacks();
      if (decode::HoldsGoodPack(ctx_.decode))
        AddLivePoint(points_, layout_, ctx_.page.CycleTime, ctx_.decode.ValueTable);
    }
    const float pace_clock = ctx_.page.PaceClock;
    // (a PaceClock behind the last redraw: the schedule restarted, as at midnight)
    if (pace_clock - last_redraw_ >= kLiveRedrawSeconds || pace_clock < last_redraw_) {
      view_.Redraw = true;
      last_redraw_ = pace_clock;
    }
  }
}

void PlotRun::Leave() {
  uikit::Kit& kit = ctx_.kit;
  ctx_.page.PageCommand = link::PageCommand(uikit::NumberText(ctx_.page.CurrentPage));
  g_.SwitchToText(kit.screen);
  kit.screen.ClearScreen();
  link::ShowStatusLine(ctx_);
}

void PlotRun::Run() {
  if (!Start()) {
    Leave();
    return;
  }
  // After a log was loaded the first pass scales as C does.
  Pass(log_loaded_ ? "C" : "", false);
  for (;;) {
    link::WaitForNextTurn(ctx_);
    std::string key = uikit::UpperCase(ctx_.kit.keyboard.ReadKey());
    // The source's own keys (a replay's pause, step and speed) are its.
    if (!key.empty() && link::SourceOf(ctx_).TakeKey(ctx_, key)) key.clear();
    // Digits would switch pages in the cycle.
    if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') key = " ";
    if (key == kEscape) break;
    Pass(key, true);
  }
  Leave();
}

}  // namespace

void PlotLog(link::CycleContext& ctx, video::GraphicsScreen& graphics) {
  if (ctx.page.PlotterActive == 1) {
    ctx.page.PageCommand.Clear();  // P while plotting: the plotter is up already
    return;
  }
  PlotRun run(ctx, graphics);
  run.Run();
}

}  // namespace gmecm::plotter
