#include "uikit/func2.hpp"

#include <string>
#include <vector>

#include "uikit/console.hpp"
#include "uikit/frame.hpp"
#include "uikit/message_fit.hpp"
#include "uikit/string.hpp"
#include "uikit/text.hpp"

namespace gmecm::uikit {
namespace {

constexpr char kLowerHalfBlock = static_cast<char>(220);
constexpr char kUpperHalfBlock = static_cast<char>(223);
constexpr char kLine = static_cast<char>(196);

void PutAt(Kit& kit, int row, int column, std::string_view text) {
  kit.screen.MoveCursor(row, column);
  kit.screen.PutText(text, false);
}

// One key-footer button: its label on row 24, a half block after it and a row of upper
// half blocks under it one column to the right; `trailing` blanks after both wipe a
// wider button that used the same place.
struct FooterButton {
  std::string_view label;
  int column;
  int trailing;
};

constexpr std::string_view kChangeValueLabel = "Change value using \x1B/\x1A keys";

const FooterButton* FindButton(FooterKind footer) {
  static constexpr FooterButton kButtons[] = {
      {"F1=Back to main menu", 2, 0}, {"ESC=Save settings", 2, 0},
      {"F2=Field back", 24, 2},       {"F3=Help", 42, 0},
      {"F2=Delete files", 24, 0},     {kChangeValueLabel, 52, 0},
  };
  const int kind = static_cast<int>(footer);
  if (kind < 1 || kind > 6) return nullptr;
  return &kButtons[kind - 1];
}

// Breaks a message into lines of at most `width` characters at blanks (a longer word is
// cut), at most `max_lines` of them, so that it fits a box on the screen.
std::string WrapForBox(std::string_view text, std::size_t width, std::size_t max_lines) {
  std::vector<std::string> lines;
  std::string line;
  while (!text.empty() && lines.size() < max_lines) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    std::size_t word_end = text.find(' ');
    if (word_end == std::string_view::npos) word_end = text.size();
    std::string_view word = text.substr(0, std::min(word_end, width));
    if (word.empty()) break;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
      continue;
    }
    if (!line.empty()) line += ' ';
    line += word;
    text.remove_prefix(word.size());
  }
  if (!line.empty() && lines.size() < max_lines) lines.push_back(line);
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\r';
    out += lines[i];
  }
  return out;
}

// The file error box's lines and how many each of its two parts may take.
constexpr std::size_t kFaultWidth = 60;
constexpr std::size_t kFaultPartLines = 8;

// "File error !" and the message: what was being done on one line or more, the reason
// on a line of its own.
std::string FaultText(std::string_view words) {
  std::string text = "File error !";
  const std::string plain = PlainText(words);
  const std::string_view message = plain;
  std::string_view head = message, reason;
  if (const std::size_t colon = message.rfind(": "); colon != std::string_view::npos) {
    head = message.substr(0, colon + 1);
    reason = message.substr(colon + 2);
  }
  const char* gap = "\r\r";
  for (std::string_view part : {head, reason}) {
    std::string lines = WrapForBox(part, kFaultWidth, kFaultPartLines + 1);
    // More than the box has room for: a long path keeps its ends (the file's name).
    if (CountOccurrences(lines, "\r") >= static_cast<int>(kFaultPartLines))
      lines = WrapForBox(ShortenLongWords(part, kFaultWidth), kFaultWidth, kFaultPartLines);
    if (!lines.empty()) {
      text += gap + lines;
      gap = "\r";
    }
  }
  return text;
}

void FlashLock(Kit& kit) {
  SetColour(kit, pair::kText);
  kit.keyboard.AssignSoftKey(1, "");
  PutAt(kit, 24, 75, "Lock");
  Pause(kit, 1);
  PutAt(kit, 24, 75, "    ");
  Pause(kit, 1);
}

}  // namespace

void DrawTitleBar(Kit& kit, float version) {
  const ColourRoles& t = kit.ColourTable;
  kit.screen.SetViewportWholeScreen();
  SetColour(kit, 15, t[role::A]);
  kit.screen.ClearScreen();
  const ColourPair title = ColoursOf(t, pair::kTitle);
  SetColour(kit, title);
  DrawFrame(kit, {1, 10, 3, 70}, WindowStyle::kDouble, t[role::A]);
  FillArea(kit, {2, 11, 2, 69}, " ", title.foreground, title.background);
  kit.screen.MoveCursor(2, 11);
  PutPicture(kit, "  'Tarvel' GM ECM Communications Software   v. #.##  ", {version}, false);
  SetColour(kit, pair::kText);
  kit.screen.SetViewport(5, 25);
  kit.screen.MoveCursor(5, 1);
}

void DrawInfoBar(Kit& kit) {
  SetColour(kit, pair::kInfoBar);
  PutAt(kit, 23, 2, Repeat(37, kLine) + "info" + Repeat(37, kLine));
  PutAt(kit, 25, 2, Repeat(78, kLine));
  SetColour(kit, pair::kText);
  PutAt(kit, 24, 2, Spaces(78));
}

void ShowKeyFooter(Kit& kit, FooterKind kind) {
  const ColourRoles& t = kit.ColourTable;
  if (const FooterButton* b = FindButton(kind)) {
    const int length = static_cast<int>(b->label.size());
    SetColour(kit, 15, t[role::G]);
    PutAt(kit, 24, b->column, b->label);
    SetColour(kit, pair::kShadow);
    PutAt(kit, 24, b->column + length, kLowerHalfBlock + Spaces(b->trailing));
    PutAt(kit, 25, b->column + 1, Repeat(length, kUpperHalfBlock) + Spaces(b->trailing));
  }
  SetColour(kit, pair::kText);
}

void ShowMessage(Kit& kit, MessageKind kind) {
  // The program's own texts (a path, a list of problems) may be longer than a box holds.
  kit.MessageText = FitToBox(kit.MessageText, kBoxLines - 2) + "\r\r< Press any key >";
  if (kind == MessageKind::kFault || kind == MessageKind::kInfoWithSound) ErrorSound(kit);
  const auto [fg, bg] =
      ColoursOf(kit.ColourTable, kind == MessageKind::kFault ? pair::kFaultBox : pair::kInfoBox);
  WaitMessage(kit, kit.MessageText, fg, bg);
}

bool FileErrorHandler(Kit& kit, const os::FileResult& outcome, FileErrorState& state) {
  using os::FileErrorKind;
  switch (outcome.kind) {
    case FileErrorKind::kNone:
      return false;
    case FileErrorKind::kNotFound:
      PromptBox(kit, "File not found !\r\r< Press ENTER >", 7, 4, "\r");
      kit.MessageText = kFileMissingFlag;
      return false;
    case FileErrorKind::kAccessDenied:
      // A permission or a read-only disk does not change by waiting: say so at once.
      break;
    case FileErrorKind::kInUse:
      if (state.lock_retries < kLockRetries) {
        ++state.lock_retries;
        FlashLock(kit);
        return true;
      }
      break;
    case FileErrorKind::kOther:
      if (state.other_retries < kOtherRetries) {
        ++state.other_retries;
        return true;
      }
      break;
  }
  kit.MessageText = FaultText(outcome.message);
  ShowMessage(kit, MessageKind::kFault);
  return false;
}

os::FileResult RunFileOperation(Kit& kit, const std::function<os::FileResult()>& operation) {
  FileErrorState state;
  for (;;) {
    os::FileResult outcome = operation();
    if (outcome.ok || !FileErrorHandler(kit, outcome, state)) return outcome;
  }
}

}  // namespace gmecm::uikit
