/*
 * Decides what of the graphics screen goes to the terminal and records what went. Start makes the
 * presenter and TakeLateAnswers may replace it; DrawText and Picture then produce output and store
 * the generation that Changed compares. Both read the screen handed to Show without a null check,
 * and Picture needs a presenter too.
 */
#include "pictures/picture_state.hpp"

#include <stdexcept>
#include <utility>

namespace gmecm::pictures {

void PictureState::Start(GraphicsChoice choice, CellArea area, bool required) {
  choice_ = std::move(choice);
  required_ = required;
  late_answers_ = LateAnswerFilter(choice_.asked && !choice_.terminal.answered);
  try {
    presenter_ = MakePicturePresenter(choice_.mode, choice_.terminal, area);
  } catch (const std::runtime_error& e) {
    if (required) throw;
    choice_.mode = GraphicsMode::kText;
    choice_.note = e.what();
  }
}

bool PictureState::TakeLateAnswers(CellArea area) {
  if (!choice_.asked || choice_.terminal.answered || late_answers_.Waiting()) return false;
  choice_.terminal = WithLaterAnswers(choice_.terminal, late_answers_.Said());
  // The late answers are stored by now, even if the presenter stays. While a picture is up, its
  // presenter must stay to take it away in Hide.
  if (required_ || showing_) return false;
  const GraphicsMode mode =
      ChooseGraphics(GraphicsMode::kAuto, choice_.terminal, DesktopThere(), PresentersBuilt());
  if (mode == choice_.mode) return false;
  try {
    // The assignment happens only once the new presenter exists, so a throw leaves the old one and
    // its mode working together.
    presenter_ = MakePicturePresenter(mode, choice_.terminal, area);
  } catch (const std::runtime_error& e) {
    choice_.note = e.what();
    return false;
  }
  choice_.mode = mode;
  choice_.note.clear();
  Forget();
  return true;
}

bool PictureState::DrawText(int lines,
                            const std::function<void(int row, int column, TextCell cell)>& draw) {
  if (!sent_valid_) text_graphics_.Forget();
  const TextPicture& picture = text_graphics_.Draw(*graphics_, lines);
  const std::size_t size = static_cast<std::size_t>(picture.Rows() * picture.Columns());
  // Another size makes the old cells useless for comparing, so all are drawn again.
  if (sent_.size() != size) {
    sent_.assign(size, TextCell{});
    sent_valid_ = false;
  }
  bool changed = false;
  for (int row = 1; row <= picture.Rows(); ++row) {
    for (int column = 1; column <= picture.Columns(); ++column) {
      const TextCell shown = picture.At(row, column);
      // Rows and columns count from 1, the store from 0: with 80 columns, row 2, column 3 is index
      // 82.
      TextCell& sent = sent_[static_cast<std::size_t>((row - 1) * picture.Columns() + column - 1)];
      if (sent_valid_ && sent == shown) continue;
      draw(row, column, shown);
      sent = shown;
      changed = true;
    }
  }
  sent_valid_ = true;
  presented_generation_ = graphics_->Generation();
  return changed;
}

std::string PictureState::Picture(CellArea area, bool again) {
  std::string bytes = presenter_->Show(*graphics_, area, again);
  presented_generation_ = graphics_->Generation();
  return bytes;
}

}  // namespace gmecm::pictures
