// The plotter's costs, in Google Benchmark's form (--benchmark_filter):
//   LoadFull730Log:     reading a data log of 1000 Full ECM 730 records (249 columns each, as
//                       the program writes them) into points;
//   DrawFrame:          the plot view's drawing of one frame (plotter::DrawPlotFrame): 12
//                       fields of 124 points at 5 pixels a point, legend lines, labels and
//                       numbers;
//   LoadAndDrawFull730Log: both, as file mode's first drawing does them: the log read into
//                       the fields of a 12-field layout, the view settled, the ranges fitted
//                       and the frame drawn;
//   DrawAsText/25, DrawAsText/30: turning that frame into braille text for a terminal of
//                       25 and of 30 rows.
// bench_plot_live measures the live plot's CPU against the virtual ECM.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "pictures/text_graphics.hpp"
#include "plotter/log_loader.hpp"
#include "plotter/plot_view.hpp"
#include "video/graphics_screen.hpp"

namespace {

using namespace gmecm;

std::string Full730Log(int records) {
  std::string text = "Date :12-21-2026 Time :10:00:00, 730, big\r\nElapsed(s)";
  const int columns = plotter::RecordColumns(20, true);
  for (int c = 2; c <= columns; ++c) text += ",Column " + std::to_string(c);
  text += "\r\n";
  char number[32];
  for (int r = 0; r < records; ++r) {
    std::snprintf(number, sizeof number, "%11.4f,", 0.25 * r);
    text += number;
    for (int b = 1; b <= 63; ++b) text += std::to_string((b * 37 + r) % 256) + ",";
    for (int bit = 0; bit < 160; ++bit) text += (bit + r) % 3 == 0 ? "1," : "0,";
    for (int v = 1; v <= 25; ++v) {
      std::snprintf(number, sizeof number, "%7.1f", 100.0 * std::sin(0.01 * (r + 7 * v)));
      text += number;
      text += v < 25 ? "," : "\r\n";
    }
  }
  return text;
}

void LoadFull730Log(benchmark::State& state) {
  const std::string text = Full730Log(1000);
  for (auto _ : state) {
    const plotter::LoadedLog log = plotter::LoadDataLog(text);
    if (log.Points.size() != 1000) state.SkipWithError("the log did not load");
    benchmark::DoNotOptimize(log.Points.data());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(LoadFull730Log)->Unit(benchmark::kMillisecond);

// Labels and pictures as a form file gives them.
logging::FormTables Forms() {
  logging::FormTables forms;
  for (int v = 64; v <= 88; ++v) {
    forms.ValueLabels[static_cast<std::size_t>(v)] = "Field label " + std::to_string(v);
    forms.ValuePictures[static_cast<std::size_t>(v - 63)] = "####.#";
  }
  return forms;
}

plotter::PlotLayout TwelveFields() {
  plotter::PlotLayout layout;
  layout.FieldCount = 12;
  for (int k = 1; k <= 12; ++k) layout.ValueNumbers[static_cast<std::size_t>(k)] = 63 + 2 * k;
  return layout;
}

// The view of file mode's first drawing of `points`, ranges fitted.
plotter::PlotView FirstView(const plotter::PlotPoints& points, int fields) {
  plotter::PlotView view;
  plotter::SettleView(view, points.Count, plotter::PlotSource::kFile);
  plotter::UpdateRanges(view, points, fields, plotter::RangeChange::kNone);
  return view;
}

void DrawFrame(benchmark::State& state) {
  const logging::FormTables forms = Forms();
  const plotter::PlotLayout layout = TwelveFields();
  const plotter::PlotPoints points =
      plotter::PointsOfLog(plotter::LoadDataLog(Full730Log(1000)), layout);
  const plotter::PlotView view = FirstView(points, layout.FieldCount);
  video::GraphicsScreen g;
  for (auto _ : state) {
    plotter::DrawPlotFrame(g, view,
                           {layout, points, forms, plotter::PlotSource::kFile, nullptr, "", ""});
    benchmark::DoNotOptimize(g.Pixels().data());
  }
}
BENCHMARK(DrawFrame)->Unit(benchmark::kMicrosecond);

void LoadAndDrawFull730Log(benchmark::State& state) {
  const std::string text = Full730Log(1000);
  const logging::FormTables forms = Forms();
  const plotter::PlotLayout layout = TwelveFields();
  video::GraphicsScreen g;
  for (auto _ : state) {
    const plotter::PlotPoints points = plotter::PointsOfLog(plotter::LoadDataLog(text), layout);
    if (points.Count != 1000) state.SkipWithError("the log did not load");
    const plotter::PlotView view = FirstView(points, layout.FieldCount);
    plotter::DrawPlotFrame(g, view,
                           {layout, points, forms, plotter::PlotSource::kFile, nullptr, "", ""});
    benchmark::DoNotOptimize(g.Pixels().data());
  }
}
BENCHMARK(LoadAndDrawFull730Log)->Unit(benchmark::kMillisecond);

void DrawAsText(benchmark::State& state) {
  const logging::FormTables forms = Forms();
  const plotter::PlotLayout layout = TwelveFields();
  const plotter::PlotPoints points =
      plotter::PointsOfLog(plotter::LoadDataLog(Full730Log(1000)), layout);
  video::GraphicsScreen g;
  plotter::DrawPlotFrame(g, FirstView(points, layout.FieldCount),
                         {layout, points, forms, plotter::PlotSource::kFile, nullptr, "", ""});
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const pictures::TextPicture picture = pictures::DrawAsText(g, rows);
    benchmark::DoNotOptimize(picture.At(1, 1));
  }
}
BENCHMARK(DrawAsText)->Arg(25)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
