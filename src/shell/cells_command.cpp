/*
 * Runs the cells command: reads data logs into one set of statistics, prints them as a text table
 * and, when asked, writes the same table as CSV and as a picture. RunCells leads:
 * ParseCellsArguments gives either the options or a status to leave with, each log is added to the
 * shared statistics, and a snapshot of these feeds CellTableText, CellTableCsv and
 * DrawCellPicture. Text and CSV build their rows with the same helpers, so their columns agree. A
 * log that fails is left out and marks the exit status, while the others still count.
 */
#include "shell/cells_command.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "logging/cell_log.hpp"
#include "os/safe_file.hpp"
#include "os/stream_file.hpp"
#include "pictures/png_image.hpp"
#include "util/printable.hpp"
#include "video/graphics_screen.hpp"

namespace gmecm::shell {
namespace {

using decode::CellFilter;
using decode::CellGrouping;

// An empty csv or png means that output was not asked for, which is why the parser refuses an
// empty file name.
struct CellsArguments {
  std::vector<std::string> logs;
  CellGrouping grouping = CellGrouping::kEcmCell;
  std::string csv, png;
  bool filters = true;
  float min_coolant = 70;
};

// Adds the command's name and the line end itself, so callers pass bare words; file names among
// them go through Printable on the way.
void Say(std::FILE* err, const std::string& text) {
  std::fputs(("gmecm cells: " + util::Printable(text) + "\n").c_str(), err);
}

std::string Quoted(const std::string& name) {
  return "'" + util::Printable(name) + "'";
}

// Cuts or pads to exactly `width` characters: "MAP" at 8 becomes "MAP" and five spaces. The head
// of the picture's grid counts on this for its columns.
std::string Fit(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// snprintf cuts the text at 159 characters, which leaves room for the closing zero. The arguments
// must match the format in type, so a std::string goes in through c_str().
template <typename... Args>
std::string Format(const char* format, Args... args) {
  std::array<char, 160> text{};
  std::snprintf(text.data(), text.size(), format, args...);
  return text.data();
}

// Gives the options, or nothing and in `status` the code to leave with: OK after --help, usage
// after a mistake. Arguments are taken from left to right, so the first mistake or --help decides,
// and of a repeated option the last value stands.
std::optional<CellsArguments> ParseCellsArguments(const std::vector<std::string>& args,
                                                  std::FILE* out, std::FILE* err, int& status) {
  CellsArguments parsed;
  auto usage = [&](const std::string& words) {
    Say(err, words);
    std::fputs("Try 'gmecm cells --help' for more information.\n", err);
    status = kCellsExitUsage;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(CellsHelpText().c_str(), out);
      status = kCellsExitOk;
      return std::nullopt;
    }
    if (arg == "--grid") {
      if (i + 1 >= args.size()) return usage("option --grid needs ecm or rpm-load");
      const std::string& grid = args[++i];
      if (grid == "ecm") {
        parsed.grouping = CellGrouping::kEcmCell;
      } else if (grid == "rpm-load") {
        parsed.grouping = CellGrouping::kSpeedByLoad;
      } else {
        return usage("--grid takes ecm or rpm-load, not " + Quoted(grid));
      }
    } else if (arg == "--csv") {
      // The value is looked for before `i` moves on, so an option at the end of the line does not
      // read past the arguments.
      if (i + 1 >= args.size() || args[i + 1].empty())
        return usage("option --csv needs a file name");
      parsed.csv = args[++i];
    } else if (arg == "--png") {
      if (i + 1 >= args.size() || args[i + 1].empty())
        return usage("option --png needs a file name");
      parsed.png = args[++i];
    } else if (arg == "--min-coolant") {
      char* end = nullptr;
      // Taken as the value whatever it starts with, so -10 is a temperature here and not an
      // option. With nothing after the option the value is empty and is refused below.
      const std::string value = i + 1 < args.size() ? args[++i] : "";
      const double celsius = std::strtod(value.c_str(), &end);
      // The number must use up the whole text, so "70C" fails. The range is tested in the positive
      // and then negated because NaN, which strtod accepts, fails both comparisons.
      if (value.empty() || *end != '\0' || !(celsius >= -40 && celsius <= 150))
        return usage("--min-coolant takes degrees C from -40 to 150, not " + Quoted(value));
      parsed.min_coolant = static_cast<float>(celsius);
    } else if (arg == "--no-filter") {
      parsed.filters = false;
    } else if (arg.starts_with("-") && arg != "-") {
      return usage("unknown option " + Quoted(arg));
    } else {
      // A lone "-" also lands here, as a log name.
      parsed.logs.push_back(arg);
    }
  }
  if (parsed.logs.empty()) return usage("name the data logs to read");
  return parsed;
}

std::string Mean(const decode::CellFigures& f, double value) {
  // Blank without samples, where 0.00 would read like a measured mean.
  return f.Samples > 0 ? Format("%.2f", value) : "";
}

std::string Whole(const decode::CellFigures& f, float value) {
  return f.Samples > 0 ? Format("%.0f", static_cast<double>(value)) : "";
}

// The place columns of a row: the bank, then the cell or the RPM and the load.
std::vector<std::string> PlaceOf(const decode::CellTable& table, const decode::CellRow& row) {
  std::vector<std::string> place;
  if (table.BankCount > 1) place.emplace_back(table.BankNames[static_cast<std::size_t>(row.Bank)]);
  if (table.Grouping == CellGrouping::kEcmCell) {
    place.push_back(std::to_string(row.Cell));
  } else {
    place.push_back(std::to_string(row.Rpm));
    // %g drops needless zeros: 40 prints as "40", 42.5 as "42.5".
    place.push_back(Format("%g", static_cast<double>(row.Load)));
  }
  return place;
}

// The figures of a row, in the columns' order after the place.
std::vector<std::string> FiguresOf(const decode::CellFigures& f) {
  // Must keep the order of kFigureNames. The counts and the knock retard are printed even for a
  // cell without samples; the means and extremes are blank there.
  return {std::to_string(f.Samples),
          Mean(f, f.BlmMean),
          Mean(f, f.IntMean),
          Mean(f, f.TrimMean),
          std::to_string(f.KnockEvents),
          Format("%.1f", static_cast<double>(f.MaxKnockRetard)),
          Whole(f, f.BlmMin),
          Whole(f, f.BlmMax),
          Whole(f, f.IntMin),
          Whole(f, f.IntMax)};
}

// Must add its columns under the same conditions as PlaceOf, or the names would stand over the
// wrong values.
std::vector<std::string> PlaceNames(const decode::CellTable& table) {
  std::vector<std::string> names;
  if (table.BankCount > 1) names.emplace_back("Bank");
  if (table.Grouping == CellGrouping::kEcmCell) {
    names.emplace_back("Cell");
  } else {
    names.emplace_back("RPM");
    names.emplace_back("Load");
  }
  return names;
}

const std::vector<std::string> kFigureNames = {
    "Samples", "BLM",     "INT",     "Trim (%)", "Knock events", "Knock retard (deg)",
    "BLM min", "BLM max", "INT min", "INT max"};

// The items right-aligned in the widths of the names above them.
std::string TextLine(const std::vector<std::string>& names, const std::vector<std::string>& a,
                     const std::vector<std::string>& b) {
  std::string line;
  std::size_t n = 0;
  for (const auto* part : {&a, &b}) {
    for (const std::string& item : *part) {
      // The index runs on through both parts, so `names` needs at least as many entries as `a` and
      // `b` together. A column is at least 6 wide: under "BLM" the value 131.25 just fits, and
      // 98.50 gets one space before it.
      const std::size_t width = std::max<std::size_t>(names[n++].size(), 6);
      line += (line.empty() ? "" : "  ") +
              std::string(width > item.size() ? width - item.size() : 0, ' ') + item;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

std::string CsvLine(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // An empty item still gets its comma, so the columns stay in place: cell 3 without samples,
  // knocks or retard gives "3,0,,,,0,0.0,,,,".
  std::string line;
  for (const auto* part : {&a, &b})
    for (const std::string& item : *part) line += (line.empty() ? "" : ",") + item;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

std::string FilterSummary(const decode::CellTable& table) {
  std::string text = "Filters:";
  for (int f = 0; f < decode::kCellFilterCount; ++f) {
    const auto filter = static_cast<CellFilter>(f);
    text += (f == 0 ? " " : ", ") + decode::CellFilterText(filter, table.Filters);
    // Off is asked first, so a learning filter that is switched off says so even when the logs
    // hold no learn bit. The drop count is shown only for a filter that was on and had something
    // to go by.
    if (!table.Filters.IsOn(filter))
      text += " (off)";
    else if (filter == CellFilter::kLearning && !table.LearnBitKnown)
      text += " (not in these logs)";
    else
      text += " (dropped " + std::to_string(table.Dropped[static_cast<std::size_t>(f)]) + ")";
  }
  return text;
}

// The CSV through the one way to write a file: whole or not at all, and over nothing but
// an earlier cell table.
bool WriteCsv(const std::filesystem::path& work_dir, const std::string& name,
              const std::string& text, std::FILE* err) {
  const os::SaveCheck check = os::CheckSaveName(work_dir, name, os::FileKind::kCellTable);
  if (!check.result.ok) {
    Say(err, check.result.message);
    return false;
  }
  os::FileWriter file;
  // Replacing is asked for only when the check found a file under this name.
  if (const os::FileResult r =
          file.Open(check.path, check.exists ? os::Replace::kYes : os::Replace::kNo);
      !r.ok) {
    Say(err, r.message);
    return false;
  }
  if (const os::FileResult r = file.Write(text); !r.ok) {
    Say(err, r.message);
    return false;
  }
  // Success is reported only once Commit has gone through; a failed Write returns before it.
  if (const os::FileResult r = file.Commit(); !r.ok) {
    Say(err, r.message);
    return false;
  }
  return true;
}

// The picture's colours, the PC's: lean on red, rich on blue, the rest on black.
constexpr int kPictureText = 7, kPictureHead = 15, kPictureGround = 0;
constexpr int kPictureLean = 4, kPictureRich = 1;
constexpr double kNearZero = 2;  // percent, as page 3 colours it

int TrimGround(const decode::CellFigures& f) {
  if (f.Samples == 0) return kPictureGround;
  // The unrounded mean is compared, and the bounds themselves stay on black: 2.0 is black, while
  // 2.04 shows as +2.0 in the cell list but on red.
  if (f.TrimMean > kNearZero) return kPictureLean;
  if (f.TrimMean < -kNearZero) return kPictureRich;
  return kPictureGround;
}

// The table as a 640 x 480 picture: the head, the filters, then per cell (ECM cells) or
// per grid cell (RPM by load: the trim over the sample count, highest load on top) the
// trim on its colour.
void DrawCellPicture(video::GraphicsScreen& g, const decode::CellTable& table,
                     std::string_view ecm_name) {
  g.Clear(kPictureGround);
  int row = 1;
  // Holds `row` by reference, so each call writes on the line `row` stands at in that moment; the
  // code below moves `row` between calls.
  auto put = [&](int column, const std::string& text, int foreground, int background) {
    g.PutText(row, column, text, foreground, background);
  };
  put(1,
      std::string(ecm_name) + ": fuel-trim cells, " + std::to_string(table.Packs) + " packs, " +
          std::to_string(table.Samples) + " samples",
      kPictureHead, kPictureGround);
  std::string filters = FilterSummary(table);
  while (!filters.empty() && row < 4) {
    ++row;
    const std::size_t cut = filters.size() <= 80 ? filters.size() : filters.rfind(' ', 80);
    put(1, filters.substr(0, cut), kPictureText, kPictureGround);
    filters.erase(0, cut == std::string::npos ? filters.size() : cut + 1);
  }
  row += 2;
  if (table.Grouping == CellGrouping::kEcmCell) {
    put(1,
        table.BankCount > 1 ? " Bank   Cell Samples    BLM    INT  Trim %  Knock"
                            : " Cell Samples    BLM    INT  Trim %  Knock",
        kPictureHead, kPictureGround);
    for (const decode::CellRow& r : table.Rows) {
      // Stops at the overlay's last line; cells beyond it appear in the text and the CSV only.
      if (++row > video::kOverlayRows) break;
      const decode::CellFigures& f = r.Figures;
      std::string place =
          table.BankCount > 1
              ? Format(" %-5s%5d",
                       std::string(table.BankNames[static_cast<std::size_t>(r.Bank)]).c_str(),
                       r.Cell)
              : Format("%5d", r.Cell);
      const std::string trims = f.Samples > 0
                                    ? Format("%8d%7.1f%7.1f", f.Samples, f.BlmMean, f.IntMean)
                                    : Format("%8d%14s", f.Samples, "");
      put(1, place + trims, kPictureText, kPictureGround);
      // Columns count from 1: with one bank, 5 characters of cell and 22 of figures put the trim
      // at 28. It is drawn by itself because only the trim has the coloured ground.
      const int at = static_cast<int>(place.size() + trims.size()) + 1;
      put(at, f.Samples > 0 ? Format("%+8.1f", f.TrimMean) : std::string(8, ' '), kPictureHead,
          TrimGround(f));
      put(at + 8, Format("%7ld", f.KnockEvents), kPictureText, kPictureGround);
    }
    return;
  }
  // The grid, bank after bank: columns of 400 RPM (in hundreds), rows of load.
  int rows = 0;
  // The highest load row of any bank sets the height for all of them; a table without rows gives
  // 0, and only the heads are drawn.
  for (const decode::CellRow& r : table.Rows) rows = std::max(rows, r.Row + 1);
  for (int bank = 0; bank < table.BankCount; ++bank) {
    std::string head = Fit(table.LoadName, 8);
    for (int column = 0; column < decode::kRpmColumns; ++column)
      head += Format("%4d", decode::CellStatistics::ColumnRpm(column) / 100);
    if (table.BankCount > 1)
      head += "  " + std::string(table.BankNames[static_cast<std::size_t>(bank)]);
    put(1, head, kPictureHead, kPictureGround);
    // A load row takes two lines, the trim and below it the samples, so it is begun only where
    // both fit.
    for (int load_row = rows - 1; load_row >= 0 && row + 2 <= video::kOverlayRows; --load_row) {
      ++row;
      bool label = false;
      for (const decode::CellRow& r : table.Rows) {
        // The whole table is searched for each load row, so nothing rests on the order of its
        // rows. A load row without cells still takes its two lines, without a label.
        if (r.Bank != bank || r.Row != load_row) continue;
        if (!label) {
          put(1, Format("%6g", static_cast<double>(r.Load)), kPictureText, kPictureGround);
          label = true;
        }
        // Eight characters of label, then 4 per column as in the head: column 0 starts at 9,
        // column 3 at 21.
        const int at = 9 + r.Column * 4;
        const decode::CellFigures& f = r.Figures;
        put(at, f.Samples > 0 ? Format("%+4.0f", f.TrimMean) : "   .", kPictureHead, TrimGround(f));
        // One line down for the count and back again, as the next cell of this load row starts on
        // the trim line.
        ++row;
        // Keeps to the column's 4 characters: 9999 prints in full, 12345 as " 12k".
        put(at, f.Samples < 10000 ? Format("%4d", f.Samples) : Format("%3dk", f.Samples / 1000),
            kPictureText, kPictureGround);
        --row;
      }
      ++row;
    }
    row += 1;
  }
}

// The picture as a new file only, through the one way to write a file.
bool WritePicture(const std::filesystem::path& work_dir, const std::string& name,
                  const video::GraphicsScreen& g, std::FILE* err) {
  const os::SaveCheck check = os::CheckSaveName(work_dir, name, os::FileKind::kPicture);
  if (!check.result.ok) {
    Say(err, check.result.message);
    return false;
  }
  // Unlike the CSV, a picture does not replace an earlier one of its kind either.
  if (check.exists || os::NameTaken(check.path)) {
    Say(err, name + " is there already: name another picture or remove it");
    return false;
  }
  if (const os::FileResult r = pictures::WritePng(g, check.path); !r.ok) {
    Say(err, r.message);
    return false;
  }
  return true;
}

}  // namespace

std::string CellsHelpText() {
  return "Usage: gmecm cells LOG.csv... [--grid ecm|rpm-load] [--csv OUT.csv] [--png OUT.png]\n"
         "                  [--no-filter]\n"
         "Groups the block learn (BLM) and integrator (INT) readings of data logs of one ECM\n"
         "type by the cell the engine ran in, and prints per cell the samples, the mean BLM\n"
         "and INT (128 = no correction), the combined correction in percent\n"
         "((BLM x INT / 16384 - 1) x 100, averaged), the knock events and the largest knock\n"
         "retard. A sample is a pack in closed loop, with learning allowed (where the log\n"
         "holds the learn bit), coolant at least 70 C, the throttle steady (at most 2 %\n"
         "since the pack before) and 2 s after closed loop began.\n"
         "\n"
         "  --grid ecm        group by the ECM's own cell number (the default)\n"
         "  --grid rpm-load   group by engine speed (400 RPM columns) and load (MAP kPa,\n"
         "                    or airflow g/s on the ECM 165)\n"
         "  --csv OUT.csv     also write one row per cell with a header row; an earlier\n"
         "                    cell table there is replaced, no other kind of file\n"
         "  --png OUT.png     also draw the table as a 640 x 480 picture, lean cells on red,\n"
         "                    rich ones on blue; a new file only\n"
         "  --min-coolant C   the coolant filter's bound in degrees C (default 70)\n"
         "  --no-filter       take every pack\n"
         "\n"
         "A log cut short is read up to its last whole record, with a warning. Exit status 0\n"
         "when every log was read and the table written, 1 when a log could not be read or\n"
         "the table not written, 2 for a mistake in the arguments.\n";
}

std::string CellTableText(const decode::CellTable& table, std::string_view ecm_name) {
  std::string text = std::string(ecm_name) + ": " + std::to_string(table.Packs) + " packs, " +
                     std::to_string(table.Samples) + " samples\n" + FilterSummary(table) + "\n";
  std::vector<std::string> names = PlaceNames(table);
  // The joined names set the widths. The head and the rows go through TextLine with this same
  // list, so the values stand under their names.
  names.insert(names.end(), kFigureNames.begin(), kFigureNames.end());
  text += TextLine(names, PlaceNames(table), kFigureNames);
  for (const decode::CellRow& row : table.Rows)
    text += TextLine(names, PlaceOf(table, row), FiguresOf(row.Figures));
  return text;
}

std::string CellTableCsv(const decode::CellTable& table) {
  std::string text = CsvLine(PlaceNames(table), kFigureNames);
  for (const decode::CellRow& row : table.Rows)
    text += CsvLine(PlaceOf(table, row), FiguresOf(row.Figures));
  return text;
}

int RunCells(const std::vector<std::string>& args, const std::filesystem::path& work_dir,
             std::FILE* out, std::FILE* err) {
  int status = kCellsExitOk;
  const std::optional<CellsArguments> parsed = ParseCellsArguments(args, out, err, status);
  if (!parsed) return status;

  decode::CellFilters filters;
  filters.MinCoolantC = parsed->min_coolant;
  // Switches off the coolant filter with the rest, so a --min-coolant given beside --no-filter
  // drops nothing.
  if (!parsed->filters) filters.On.fill(false);
  // Shared by all the logs; if it is still empty after the loop, there is no table to print.
  std::optional<decode::CellStatistics> stats;
  for (const std::string& name : parsed->logs) {
    os::InputFile input;
    // An absolute name replaces work_dir in this join; a relative one is looked for under it.
    if (const os::FileResult r = input.Open(work_dir / name); !r.ok) {
      Say(err, r.message);
      status = kCellsExitFailed;
      continue;
    }
    logging::FileSource source(input);
    const logging::CellLogResult result = logging::AddLogToCells(source, stats, filters);
    if (!result.ok()) {
      Say(err, name + ": " + result.error + "; left out");
      status = kCellsExitFailed;
      continue;
    }
    if (!result.warning.empty()) Say(err, name + ": " + result.warning);
  }
  if (!stats) {
    Say(err, "no log could be read");
    return kCellsExitFailed;
  }
  if (stats->Unreadable() > 0)
    Say(err, std::to_string(stats->Unreadable()) +
                 " records left out: a trim of theirs did not fit its picture in the log");
  // The grouping comes in only here; the logs are read the same way for both grids.
  const decode::CellTable table = stats->Snapshot(parsed->grouping);
  const std::string text = CellTableText(table, stats->Ecm().Name);
  // Without the flush an error such as a full disk could stay hidden in the buffer, and the
  // command would report success.
  if (std::fputs(text.c_str(), out) < 0 || std::fflush(out) != 0) {
    Say(err, "cannot write to standard output");
    return kCellsExitFailed;
  }
  // The table is on standard output by now. A failed CSV ends the command before the picture is
  // drawn.
  if (!parsed->csv.empty() && !WriteCsv(work_dir, parsed->csv, CellTableCsv(table), err))
    return kCellsExitFailed;
  if (!parsed->png.empty()) {
    video::GraphicsScreen g;
    DrawCellPicture(g, table, stats->Ecm().Name);
    if (!WritePicture(work_dir, parsed->png, g, err)) return kCellsExitFailed;
  }
  // Still the failed status when a log was left out, although the table and the files asked for
  // were written.
  return status;
}

}  // namespace gmecm::shell
