#pragma once
// The plotter: the P key of a live page runs PlotLog from inside the acquisition cycle.
// It asks for a plot layout and a data log (or live data), then loops on the plot view on
// the graphics screen, running the cycle on every pass so that the link and a running
// data log go on; Esc leaves it and the page that started it comes back afresh.
//
//   start       PlotterActive 1 (the cycle reads no keys and draws nothing), the layout
//               file asked for (DEFAULT.PLT) and read, the data log asked for (live data)
//               and loaded: the name as typed, else the one file matching it ignoring case
//   each pass   a key read without waiting (digits 1-9 become a space) into PageCommand,
//               where the cycle acts on L; the cycle; the view; in file mode the curves
//               drawn again after a key only, live after a key or 3 s of PaceClock; the
//               numbers every pass; live, a new point for every good pack
//   G           the picture as it stands written as a PNG in the current folder, named
//               after the log (live: the data log name of the settings, else "LIVE") with
//               "-1.png", "-2.png", ... never over another (plotter/plot_picture); what was
//               written, or why not, on row 18 left of "Min" until the next key
//   Esc         PageCommand becomes CurrentPage as the number text writes it (" 4"), the
//               text screen comes back cleared with the banner, PlotterActive 0
//
// While the plotter runs the graphics screen is up; the terminal shows it instead of the
// text screen (terminal::Terminal::ShowGraphics). A fault box the cycle has to show while
// plotting is shown on the text screen, which the graphics give way to until a key.

#include "link/acquisition_cycle.hpp"
#include "video/graphics_screen.hpp"

namespace gmecm::plotter {

// The live mode redraw interval, in seconds of PaceClock.
inline constexpr float kLiveRedrawSeconds = 3;

// The plotter on the cycle's context, drawing on `graphics`. A P read while the plotter
// runs already does nothing.
void PlotLog(link::CycleContext& ctx, video::GraphicsScreen& graphics);

}  // namespace gmecm::plotter
