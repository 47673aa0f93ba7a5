/*
 * Reads the stored key text as a number or a digit, and hands it over while emptying the command.
 */
#include "link/page_command.hpp"

#include <ostream>
#include <utility>

#include "uikit/number_text.hpp"

namespace gmecm::link {

double PageCommand::PageNumber() const {
  return uikit::TextNumber(text_);
}

bool PageCommand::IsPageNumber() const {
  const double page = PageNumber();
  return page > 0 && page < 7;
}

bool PageCommand::IsPageDigit(float page) const {
  // The length test comes first, so an empty text is never indexed; "STOP" fails it too.
  return text_.size() == 1 && text_[0] >= '1' && text_[0] <= '9' &&
         static_cast<float>(text_[0] - '0') == page;
}

std::string PageCommand::Take() {
  return std::exchange(text_, std::string());
}

std::ostream& operator<<(std::ostream& out, const PageCommand& command) {
  return out << '"' << command.Text() << '"';
}

}  // namespace gmecm::link
