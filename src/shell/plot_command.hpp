#pragma once
// `gmecm plot LOG.csv [--layout FILE.plt] [--png OUT.png]`: a data log's first view, drawn
// as the plotter's file mode first draws it (auto-scaled, the marker on the first point),
// written as a PNG picture without the full-screen program; for scripts and for showing a
// log to others.
//
//   the log      opened as the plotter opens it: the name as typed, else the one file in its
//                folder that matches it ignoring case; a fault in it is told on stderr and
//                the complete records before it are drawn; a log without a record gives a
//                picture of the fields without curves, with a warning
//   the layout   --layout's file, else DEFAULT.PLT of the current folder; without either,
//                the first six computed values (64-69), said on stderr. A named layout that
//                is not there is an error.
//   the labels   from the form file of the log's ECM type, with the units DEFAULT.DAT asks
//                for when it is there (nothing is written to the folder but the picture)
//   the picture  --png's file, which must not exist yet; else beside the log, its name with
//                "-1.png", "-2.png", ...: the first that is not there. Its path goes to stdout.
//
// Exit status 0 when the picture was written, 1 when it was not (the log or the layout could
// not be read, the picture could not be written or is there already), 2 for a mistake in the
// arguments.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace gmecm::shell {

inline constexpr int kPlotExitOk = 0;
inline constexpr int kPlotExitFailed = 1;
inline constexpr int kPlotExitUsage = 2;

// The arguments after "plot"; relative paths are taken from `work_dir`.
int RunPlot(const std::vector<std::string>& args, const std::filesystem::path& work_dir,
            std::FILE* out, std::FILE* err);

std::string PlotHelpText();

}  // namespace gmecm::shell
