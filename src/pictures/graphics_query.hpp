#pragma once
// What the terminal can show of the graphics screen, asked once at start, and the
// presenter chosen from it (chosen again when the answers come only after the wait:
// picture_state).
//
// The question is the kitty graphics protocol's query (a 1 x 1 picture that is only
// checked, not kept), the text area's and the character cell's size in pixels (XTWINOPS
// 14 and 16), and last the primary device attributes (DA1), which every terminal answers,
// tmux and the Linux console included: its answer ends the wait, so a terminal that knows
// nothing of the rest costs no time-out. A terminal that answers nothing at all is given a
// short, bounded time. The answers are taken out of the input; other bytes that came
// meanwhile (keys typed at once) are kept for the key decoder.

#include <string>
#include <string_view>

namespace gmecm::pictures {

enum class GraphicsMode {
  kAuto,    // the best the terminal and the desktop can do
  kSixel,   // sixel pictures in the terminal
  kKitty,   // the kitty graphics protocol in the terminal
  kWindow,  // a window of its own on the desktop
  kText,    // braille text, which every terminal shows
};

// "auto", "sixel", "kitty", "window", "text".
std::string_view GraphicsModeName(GraphicsMode mode);

// What the terminal said about itself; sizes 0 when it did not say.
struct TerminalGraphics {
  bool answered = false;                // the device attributes came back
  bool sixel = false;                   // device attribute 4
  bool kitty = false;                   // the kitty graphics query was answered
  int area_width = 0, area_height = 0;  // the text area in pixels (XTWINOPS 14)
  int cell_width = 0, cell_height = 0;  // one character cell in pixels (XTWINOPS 16)
  friend bool operator==(const TerminalGraphics&, const TerminalGraphics&) = default;
};

// The bytes of the question.
std::string_view GraphicsQuery();

// Reads the terminal's answers out of bytes it sent; what is not an answer goes to
// `other`. An answer cut off at the end is left out of both.
struct GraphicsAnswers {
  TerminalGraphics graphics;
  std::string other;
  std::size_t used = 0;  // the bytes read: all but an answer cut off at the end
};
GraphicsAnswers ReadGraphicsAnswers(std::string_view bytes);

// Keeps answers that come after the time-out out of the keys: until the device attributes
// come, the input is read for answers, and a sequence cut off at the end of what came is
// held back until the rest comes. What they said is kept (a slow terminal's, for the
// choice made again: picture_state).
class LateAnswerFilter {
 public:
  explicit LateAnswerFilter(bool waiting = false) : waiting_(waiting) {}
  // Appends to `keys` what of `bytes` is no answer.
  void Feed(std::string_view bytes, std::string& keys);
  bool Waiting() const { return waiting_; }
  // What the answers that came so far said.
  const TerminalGraphics& Said() const { return said_; }

 private:
  bool waiting_;
  TerminalGraphics said_;
  std::string held_;
};

// Asks the terminal on `out_fd` and reads its answers from `in_fd` (already in raw mode)
// until the device attributes come or `timeout_ms` passed.
GraphicsAnswers QueryTerminalGraphics(int in_fd, int out_fd, int timeout_ms);
inline constexpr int kGraphicsQueryTimeoutMs = 300;

// The presenters this build holds: sixel needs libsixel, the window SDL2 (GMECM_WITH_SIXEL,
// GMECM_WITH_WINDOW); kitty and the braille text need nothing.
struct BuiltPresenters {
  bool sixel = true;
  bool window = true;
};
BuiltPresenters PresentersBuilt();

// What `later` adds to what a terminal said before: its flags, and the sizes it gave.
TerminalGraphics WithLaterAnswers(TerminalGraphics said, const TerminalGraphics& later);

// The presenter for `wanted`: itself unless kAuto, which takes sixel when the terminal
// reports it, else kitty when it answered that query, else a window when there is a
// desktop, else text; of those `built`.
GraphicsMode ChooseGraphics(GraphicsMode wanted, const TerminalGraphics& terminal, bool desktop,
                            BuiltPresenters built = {});

// The choice made at start: the presenter, what the terminal said (when it was asked) and
// the bytes that came meanwhile and were no answer.
struct GraphicsChoice {
  GraphicsMode mode = GraphicsMode::kText;
  bool asked = false;
  TerminalGraphics terminal;
  std::string other;
  std::string note;  // why the choice fell back to text, when it did
};
// Asks the terminal of type `term` on the descriptors when `wanted` needs its answers
// (auto, sixel and kitty: the picture is sized to the cells; never on the Linux console,
// which shows no pictures), and chooses.
GraphicsChoice ChooseGraphicsAtStart(GraphicsMode wanted, int in_fd, int out_fd,
                                     std::string_view term);

// Whether a desktop is there to open a window on: DISPLAY or WAYLAND_DISPLAY is set.
bool DesktopThere();

}  // namespace gmecm::pictures
