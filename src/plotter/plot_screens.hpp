#pragma once
// The plotter's screens around the plot: the start-up questions on the text screen (with
// the file list that F asks for), and on the graphics screen's 30 rows the help screen and
// the layout editor.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/forms.hpp"
#include "plotter/plot_layout.hpp"
#include "uikit/kit.hpp"
#include "video/graphics_screen.hpp"

namespace gmecm::plotter {

inline constexpr std::string_view kLayoutPrompt =
    "Filename for Plot Layout (c/r default='DEFAULT.PLT', F=filelist)";
inline constexpr std::string_view kLogPrompt = "CSV Filename (default=Live Data, F=filelist)";
inline constexpr std::string_view kDefaultLayoutFile = "DEFAULT.PLT";
// The layout editor's row of keys and questions.
inline constexpr int kEditorKeyRow = 28;

// The names of the regular files in `dir` whose extension is `extension` (".plt"), in any
// case, sorted.
std::vector<std::string> FilesWithExtension(const std::filesystem::path& dir,
                                            std::string_view extension);

// On the cleared text screen: `prompt` at row 1, column 1 and the answer typed after it.
// The answer F (either case) lists the files with `extension` below and asks again.
// Returns the answer without surrounding blanks; nothing when Esc ends the question.
std::optional<std::string> AskForFile(uikit::Kit& kit, std::string_view prompt,
                                      std::string_view extension);

// A line typed at row, column of the graphics screen's overlay after `prompt`, in colour
// 15: Enter ends it, Backspace takes back a character, Esc clears what was typed.
std::string AskOnGraphics(uikit::Kit& kit, video::GraphicsScreen& g, int row, int column,
                          std::string_view prompt);

// `question` at row, column of the graphics screen's overlay in colour 15, and a key: true
// for Y (either case), false for N or Esc; other keys are passed over.
bool ConfirmOnGraphics(uikit::Kit& kit, video::GraphicsScreen& g, int row, int column,
                       std::string_view question);

// The help screen; waits for any key and leaves the screen cleared.
void ShowPlotHelp(uikit::Kit& kit, video::GraphicsScreen& g);

// Saves the layout under the name typed; false (after saying why) when it was not saved.
using SaveLayout = std::function<bool(const std::string& name, const PlotLayout&)>;

// The layout editor: E edits the fields, S saves the layout under a name typed (through
// `save`, which may ask on row kEditorKeyRow), Q leaves. Digit keys are ignored.
void EditLayout(uikit::Kit& kit, video::GraphicsScreen& g, const logging::FormTables& forms,
                PlotLayout& layout, const SaveLayout& save);

}  // namespace gmecm::plotter
