#pragma once
// The screen furniture the pages share: the title bar, the info bar, the key-footer
// buttons and the message box, and the handler that turns file errors into boxes,
// a "Lock" notice and retries. Colours come from kit.ColourTable.

#include <functional>
#include <string_view>

#include "os/files.hpp"
#include "uikit/kit.hpp"

namespace gmecm::uikit {

// The value MessageText takes when the file error handler met a missing file. The flag
// shares MessageText's storage, so it is tested right after the file operation.
inline constexpr std::string_view kFileMissingFlag = "2";
inline bool FileMissing(const Kit& kit) {
  return kit.MessageText == kFileMissingFlag;
}

// Clears the whole screen in white on A, draws the framed title on rows 1-3 with the
// version, leaves J on A as the colours and rows 5-25 as the viewport.
void DrawTitleBar(Kit& kit, float version);
// Rows 23-25: the lines and "info" in H on A, row 24 cleared in J on A.
void DrawInfoBar(Kit& kit);

// The key-footer buttons by their kind numbers. Kinds 3 and 5 share the second place;
// the trailing blanks of 3 wipe the end of the wider 5.
enum class FooterKind : int {
  kBackToMenu = 1,    // "F1=Back to main menu" at column 2
  kSaveSettings = 2,  // "ESC=Save settings" at column 2
  kFieldBack = 3,     // "F2=Field back" at column 24
  kHelp = 4,          // "F3=Help" at column 42
  kDeleteFiles = 5,   // "F2=Delete files" at column 24
  kChangeValue = 6,   // "Change value using <-/-> keys" at column 52
};
// One key-footer button; a kind outside 1-6 draws nothing. Any kind ends with J on A as
// the colours.
void ShowKeyFooter(Kit& kit, FooterKind kind);

// The message boxes by their kind numbers; a number not named here draws the information
// box without the sound.
enum class MessageKind : int {
  kInfo = 0,           // information box (M on E)
  kFault = 1,          // fault box (L on D) with the error sound
  kInfoWithSound = 4,  // information box with the error sound
};
// Appends two line ends and "< Press any key >" to MessageText and shows it in the box of
// `kind` until a key comes.
void ShowMessage(Kit& kit, MessageKind kind);

// The retry bounds of the file error handler.
inline constexpr int kLockRetries = 5;   // "Lock" flashes of two seconds each
inline constexpr int kOtherRetries = 3;  // silent retries of other errors

// What the handler has done so far for one file operation.
struct FileErrorState {
  int lock_retries = 0;
  int other_retries = 0;
};

// Called with the outcome of a failed file operation; returns true when the operation is
// to be tried again. A missing file shows the "File not found !" box, sets the
// file-missing flag and goes on (false). A file in use (locked, busy) flashes "Lock" and
// retries, other errors retry silently; when the bound is reached a fault box names the
// error and the operation is abandoned (false). A permission that is refused or a read-only
// disk, which waiting does not change, gets the fault box at once.
bool FileErrorHandler(Kit& kit, const os::FileResult& outcome, FileErrorState& state);

// Runs `operation` under the file error handler until it works or the handler gives up;
// returns the last outcome.
os::FileResult RunFileOperation(Kit& kit, const std::function<os::FileResult()>& operation);

}  // namespace gmecm::uikit
