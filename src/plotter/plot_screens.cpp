/*
 * Asks the plotter's start-up questions on the text screen, and runs the help and layout editor on
 * the graphics screen. AskForFile loops until it has an answer other than F, listing the matching
 * files in between. EditLayout redraws the whole editor before each key and passes E and S to
 * helpers, which read typed lines through AskOnGraphics on the editor's key row. The layout is
 * edited in place, while writing it to a file is left to the caller's save function.
 */
#include "plotter/plot_screens.hpp"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "os/files.hpp"
#include "uikit/diversen.hpp"
#include "uikit/field_editor.hpp"
#include "uikit/func2.hpp"
#include "uikit/number_text.hpp"
#include "uikit/picture.hpp"
#include "uikit/text.hpp"
#include "util/one_based.hpp"

namespace gmecm::plotter {
namespace {

constexpr int kTextColour = 15;
constexpr int kSelectedColour = 10;
constexpr int kAvailableColour = 11;
// The file list's columns.
constexpr int kListColumn = 16;
// The labels of the values available end before the list of those selected (column 40).
constexpr int kAvailableLabelWidth = 34;

constexpr std::string_view kHelpLines[] = {
    "Q & W keys: Move marker left and right one click at a time.",
    "A & S keys: Move marker left and right 1/5th of the screen at a time.",
    "Z & X keys: Zoom & unzoom x-axis data view coverage.",
    "    C key : Auto-scaling for Y-axis (default).",
    "    V key : Zoom out y-axis by 2x.",
    "    B key : Zoom in y-axis by 2x.",
    "    K key : Select points for display, save configuration.",
    "    L key : Data log on and off.",
    "    G key : Save the plot as a picture (PNG file).",
    "    H key : This help.",
    "Escape key: Return to main program.",
    "",
    "Press any key to return to plot...",
};

int Length(std::string_view text) {
  return static_cast<int>(text.size());
}

// The file list below the question, names in columns of 16; none gives the file error
// handler's "File not found !".
void ListFiles(uikit::Kit& kit, std::string_view extension) {
  const std::vector<std::string> names = FilesWithExtension(kit.work_dir, extension);
  if (names.empty()) {
    uikit::RunFileOperation(kit, [&] {
      return os::Failure(ENOENT, "listing", kit.work_dir / ("*" + std::string(extension)));
    });
    return;
  }
  video::TextScreen& screen = kit.screen;
  std::string row;
  for (const std::string& name : names) {
    // The width is the next multiple of 16 above the name's length, so at least one blank follows
    // each name: 11 characters take 16 columns, and 16 characters take 32.
    const int width = (Length(name) / kListColumn + 1) * kListColumn;
    // The full row is written out before a name that would run past the screen's width; that name
    // then starts the next row.
    if (!row.empty() && Length(row) + width > video::kColumns) {
      screen.PutText(row, true);
      row.clear();
    }
    row += name + uikit::Spaces(width - Length(name));
  }
  screen.PutText(uikit::RTrim(row), true);
}

// Keys that arrive as more than one character are refused by the length test. The cast keeps codes
// above 127 from counting as negative where char is signed.
bool IsPrintable(const std::string& key) {
  return key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32 && key[0] != 127;
}

void DrawEditor(video::GraphicsScreen& g, const logging::FormTables& forms,
                const PlotLayout& layout) {
  g.Clear(0);
  g.PutText(1, 40, "Variables selected:", kTextColour, 0);
  g.PutText(1, 1, "Variables available for plotting:", kTextColour, 0);
  for (int k = 1; k <= layout.FieldCount; ++k) {
    const int value_number = util::At(layout.ValueNumbers, k);
    // The check guards the label lookup: a field whose value number is 0 or out of range is listed
    // with its number and no label.
    const bool known =
        value_number >= decode::kFirstComputedValue && value_number <= decode::kValueCount;
    g.PutText(k + 2, 40,
              uikit::Picture("##_: ", {static_cast<float>(k)}) +
                  (known ? util::At(forms.ValueLabels, value_number) : std::string()),
              kSelectedColour, 0);
  }
  for (int n = decode::kFirstComputedValue; n <= decode::kValueCount; ++n) {
    // Value 64 stands on row 3 as number 1 and value 88 on row 27 as number 25, which leaves row
    // 28 free for the keys and questions.
    g.PutText(n - 61, 1,
              uikit::Picture("##_: ", {static_cast<float>(n - 63)}) +
                  uikit::Left(util::At(forms.ValueLabels, n), kAvailableLabelWidth),
              kAvailableColour, 0);
  }
  g.PutText(kEditorKeyRow, 40, "Press (E)dit, (S)ave, (Q)uit", kTextColour, 0);
}

// Changes go straight into the caller's layout, field by field. Once the count is accepted, each
// field has to be given a number in range before the editor's keys work again.
void EditFields(uikit::Kit& kit, video::GraphicsScreen& g, PlotLayout& layout) {
  g.PutText(kEditorKeyRow, 40, uikit::Spaces(37), kTextColour, 0);
  const double count =
      uikit::TextNumber(AskOnGraphics(kit, g, kEditorKeyRow, 40, "Fields to plot (max=12)"));
  // Below one field there is nothing to plot: that too leaves the layout as it is.
  if (!(count >= 1 && count < kMaxPlotFields + 1)) return;
  // A fraction is dropped: 12.9 passes the test above and gives 12 fields, so the count stays
  // within the array.
  layout.FieldCount = uikit::IntPart(count);
  for (int k = 1; k <= layout.FieldCount; ++k) {
    for (;;) {
      g.PutText(kEditorKeyRow, 40,
                uikit::Picture("Field ## of ##",
                               {static_cast<float>(k), static_cast<float>(layout.FieldCount)}),
                kTextColour, 0);
      // Blanks the previous answer, which would otherwise still stand there when the question is
      // asked again.
      g.PutText(kEditorKeyRow, 55, uikit::Spaces(14), kTextColour, 0);
      const auto f =
          static_cast<float>(uikit::TextNumber(AskOnGraphics(kit, g, kEditorKeyRow, 55, "")));
      if (f > 0 && f <= static_cast<float>(decode::kComputedValueCount)) {
        // The user types the number shown in the list on the left, and the layout stores the value
        // number: 1 becomes 64 and 25 becomes 88.
        util::At(layout.ValueNumbers, k) = uikit::RoundToInt(63.0f + f);
        break;
      }
    }
  }
}

void SaveFields(uikit::Kit& kit, video::GraphicsScreen& g, const PlotLayout& layout,
                const SaveLayout& save) {
  // The question starts in column 1, so the row is blanked from there, including the key line at
  // column 40.
  g.PutText(kEditorKeyRow, 1, uikit::Spaces(78), kTextColour, 0);
  const std::string name = uikit::Trim(
      AskOnGraphics(kit, g, kEditorKeyRow, 1, "Enter filename (must have extension of .plt !)"));
  if (name.empty()) return;  // nothing typed: nothing to create
  save(name, layout);
}

}  // namespace

std::vector<std::string> FilesWithExtension(const std::filesystem::path& dir,
                                            std::string_view extension) {
  std::vector<std::string> names;
  const std::string wanted = uikit::UpperCase(extension);
  // With error codes in place of exceptions, a folder that cannot be opened gives an empty list,
  // and one that fails part way gives the names found so far.
  std::error_code error;
  std::filesystem::directory_iterator entries(dir, error);
  if (error) return names;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const std::filesystem::path& path = entries->path();
    // A separate error code, so that an entry whose type cannot be read is skipped without ending
    // the walk.
    std::error_code type_error;
    if (!std::filesystem::is_regular_file(path, type_error)) continue;
    // path.extension() includes the dot, so the extension asked for must have it too.
    if (uikit::UpperCase(path.extension().string()) == wanted)
      names.push_back(path.filename().string());
  }
  // A directory is walked in no set order. The sort compares characters by code, so capitals come
  // before small letters.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> AskForFile(uikit::Kit& kit, std::string_view prompt,
                                      std::string_view extension) {
  video::TextScreen& screen = kit.screen;
  screen.ClearScreen();
  screen.MoveCursor(1, 1);
  for (;;) {
    screen.PutText(prompt, false);
    std::optional<std::string> answer = uikit::ReadAnswer(kit);
    // An ended question is tested first, since there is then no text to look at. Only a lone F
    // asks for the list; "F.csv" is returned as a name.
    if (!answer || uikit::UpperCase(*answer) != "F") return answer;
    ListFiles(kit, extension);
  }
}

std::string AskOnGraphics(uikit::Kit& kit, video::GraphicsScreen& g, int row, int column,
                          std::string_view prompt) {
  g.PutText(row, column, prompt, kTextColour, 0);
  const int start = column + Length(prompt);
  std::string text;
  int shown = 0;  // characters the answer took on the screen, its cursor mark included
  // Redraws the whole answer and adds blanks over what a longer one left behind: after "abc_" a
  // Backspace draws "ab_" and one blank.
  const auto show = [&](bool cursor) {
    std::string line = text + (cursor ? "_" : "");
    const int drawn = Length(line);
    line += uikit::Spaces(std::max(0, shown - drawn));
    g.PutText(row, start, line, kTextColour, 0);
    shown = drawn;
  };
  for (;;) {
    show(true);
    const std::string key = uikit::GetKey(kit);
    if (key == "\r") break;
    if (key == "\b") {
      if (!text.empty()) text.pop_back();
    } else if (key == "\x1B") {
      // Esc empties the line but does not leave; a caller sees a refusal only as empty text after
      // Enter.
      text.clear();
    } else if (IsPrintable(key) && start + Length(text) < video::kOverlayColumns) {
      text += key;
    }
  }
  // Draws the answer once more without the cursor mark, whose place gets a blank.
  show(false);
  return text;
}

bool ConfirmOnGraphics(uikit::Kit& kit, video::GraphicsScreen& g, int row, int column,
                       std::string_view question) {
  g.PutText(row, column, question, kTextColour, 0);
  // Enter is passed over like other keys, so there is no default answer.
  for (;;) {
    const std::string key = uikit::GetKey(kit);
    if (key == "y" || key == "Y") return true;
    if (key == "n" || key == "N" || key == "\x1B") return false;
  }
}

void ShowPlotHelp(uikit::Kit& kit, video::GraphicsScreen& g) {
  g.Clear(0);
  int row = 10;
  for (const std::string_view line : kHelpLines) g.PutText(row++, 1, line, kTextColour, 0);
  // The key is thrown away and so has no effect on the plot. The caller has to draw the plot again
  // after the clear below.
  uikit::GetKey(kit);
  g.Clear(0);
}

// Q leaves the edits in the caller's layout whether or not they were saved. The full redraw on
// each round also removes what the last question left on the key row.
void EditLayout(uikit::Kit& kit, video::GraphicsScreen& g, const logging::FormTables& forms,
                PlotLayout& layout, const SaveLayout& save) {
  for (;;) {
    DrawEditor(g, forms, layout);
    std::string key;
    while (key != "E" && key != "S" && key != "Q") key = uikit::UpperCase(uikit::GetKey(kit));
    if (key == "Q") return;
    if (key == "E") EditFields(kit, g, layout);
    if (key == "S") SaveFields(kit, g, layout, save);
  }
}

}  // namespace gmecm::plotter
