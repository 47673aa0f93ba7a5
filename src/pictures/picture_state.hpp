#pragma once
// What the terminal (terminal/terminal) shows of the graphics screen: the presenter chosen
// at start with what the terminal said, the graphics screen it was given, and what of it
// went out (the braille text's cells, the generation presented), so that only what changed
// goes again. The terminal draws; this keeps the account.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pictures/graphics_query.hpp"
#include "pictures/picture_presenter.hpp"
#include "pictures/text_graphics.hpp"
#include "video/graphics_screen.hpp"

namespace gmecm::pictures {

class PictureState {
 public:
  // The start: the choice made from the terminal's answers, and the presenter of its mode
  // for a terminal of `area`. A presenter that cannot be made leaves the braille text with
  // the reason in the choice's note, unless it is `required` (its mode was asked for by
  // name): then the std::runtime_error goes on.
  void Start(GraphicsChoice choice, CellArea area, bool required);
  const GraphicsChoice& Choice() const { return choice_; }
  // Sorts the terminal's answers that come after the start's wait out of the keys.
  LateAnswerFilter& LateAnswers() { return late_answers_; }
  // Once the late answers are all in (a slow terminal, a busy machine): a choice made
  // without them (auto) is made again with what they said, while no picture is up, so that
  // a terminal that shows pictures itself gets them there rather than in a window. Whether
  // the presenter changed. (A presenter that cannot be made leaves the first one, with the
  // reason in the choice's note.)
  bool TakeLateAnswers(CellArea area);
  // Null: the braille text only.
  PicturePresenter* Presenter() const { return presenter_.get(); }

  // The graphics screen to show instead of the text screen while it is up (null: none).
  void Show(const video::GraphicsScreen* graphics) { graphics_ = graphics; }
  bool Up() const { return graphics_ != nullptr && graphics_->Shown(); }
  // Whether the terminal shows the graphics screen; it follows Up when presenting.
  bool Showing() const { return showing_; }
  // From text to graphics or back: Showing takes Up's value, and nothing is sent yet.
  void FollowUp() {
    showing_ = Up();
    Forget();
  }
  // The presenter's picture stands on the terminal or in its window; Hide gives the bytes
  // that take it away.
  bool PictureShown() const { return showing_ && presenter_ != nullptr; }
  std::string Hide() { return presenter_->Hide(); }

  // What went out is not on the terminal any more (cleared, resized, entered again).
  void Forget() { sent_valid_ = false; }
  // What went out is on the terminal (its cells cleared for the picture).
  void Remember() { sent_valid_ = true; }
  bool Remembered() const { return sent_valid_; }
  // While Showing: a graphics screen newer than the one presented, or nothing remembered.
  bool Changed() const { return !sent_valid_ || graphics_->Generation() != presented_generation_; }

  // The braille text on a terminal of `lines` rows: hands `draw` each cell that differs
  // from what went out (every cell when nothing is remembered) and remembers it; whether
  // any did.
  bool DrawText(int lines, const std::function<void(int row, int column, TextCell cell)>& draw);
  // The presenter's bytes for the graphics screen on a terminal of `area` (whole when
  // `again`), and the generation presented.
  std::string Picture(CellArea area, bool again);

 private:
  const video::GraphicsScreen* graphics_ = nullptr;
  GraphicsChoice choice_;
  bool required_ = false;
  LateAnswerFilter late_answers_;                // while the terminal's answers are overdue
  std::unique_ptr<PicturePresenter> presenter_;  // null: braille text only
  bool showing_ = false;
  TextGraphics text_graphics_;  // the graphics screen as text, converted where it changed
  std::vector<TextCell> sent_;  // the braille text's cells as they went out
  bool sent_valid_ = false;
  std::uint64_t presented_generation_ = 0;
};

}  // namespace gmecm::pictures
