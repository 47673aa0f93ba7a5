#pragma once
// `gmecm plot LOG.csv... [--layout FILE.plt] [--png OUT.png] [--from S] [--to S] [--size WxH]`:
// the picture of each whole data log (plotter/log_picture: every record, min and max in each
// pixel column, a time axis, the fields' scales, a title, marks and lost-link gaps), written
// as a PNG without the full-screen program; for scripts and for showing a log to others.
//
//   the logs     each found as the plotter finds it: the name as typed, else the one file in
//                its folder that matches it ignoring case; it must be a regular file, read as
//                a stream (memory stays flat whatever its size). A fault in it is told on
//                stderr and the records before it are drawn; a log without a record gives a
//                picture without curves, with a warning. Its marks file (GMmmddnn.marks)
//                gives the marks.
//   the layout   --layout's file, else DEFAULT.PLT of the current folder; without either,
//                the first six computed values (64-69), said on stderr. A named layout that
//                is not there is an error. The labels are the log's own column names.
//   the picture  --png's file (one log only), which must not exist yet; else beside each
//                log, its name with "-1.png", "-2.png", ...: the first that is not there.
//                Each path goes to stdout. --size sets its size (1280x720 unless told).
//   --from/--to  the time drawn, in seconds from the log's first record
//
// Exit status 0 when every picture was written, 1 when one was not (a log or the layout
// could not be read, a picture could not be written or is there already), 2 for a mistake
// in the arguments.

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
