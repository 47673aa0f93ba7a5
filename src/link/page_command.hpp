#pragma once
// PageCommand: the key a live page is told to act on. The acquisition cycle's key poll
// files it, whoever acts on it empties it, and a page that ends hands it over to the main
// menu's page loop as the same text in MessageText ("STOP" shows the menu again, a page
// digit starts that page).

#include <iosfwd>
#include <string>
#include <string_view>

namespace gmecm::link {

// The text of a key that leaves the page (Esc, F1, F2).
inline constexpr std::string_view kStop = "STOP";

// One of: empty, "STOP", "P", a digit "1".."9", "L"/"l", "S"/"s", "X"/"x", "C"/"c",
// "G"/"g", "F"/"f" (page 3's view and filters) or a space.
class PageCommand {
 public:
  PageCommand() = default;
  explicit PageCommand(std::string_view text) : text_(text) {}
  static PageCommand Stop() { return PageCommand(kStop); }

  const std::string& Text() const { return text_; }
  bool IsEmpty() const { return text_.empty(); }
  // Esc, F1 or F2: back to the main menu.
  bool IsStop() const { return text_ == kStop; }
  // What the text reads as a number: the page a digit names, 0 for any other key.
  double PageNumber() const;
  // A page number 1..6: what ends a page for a page switch.
  bool IsPageNumber() const;
  // The digit of page `page` (a page's own key, which advances its subpage).
  bool IsPageDigit(float page) const;
  // The P key: the plotter.
  bool IsPlotter() const { return text_ == "P"; }
  // L or l: the data log on or off.
  bool IsLogKey() const { return text_ == "L" || text_ == "l"; }

  void Clear() { text_.clear(); }
  // The text, leaving the command empty (what a page hands over as it ends).
  std::string Take();

  friend bool operator==(const PageCommand& command, std::string_view text) {
    return command.text_ == text;
  }
  friend bool operator==(const PageCommand&, const PageCommand&) = default;

 private:
  std::string text_;
};

// Whether L starts and stops the data log on the screen CurrentPage names: the live pages
// and the trouble code page (1..6), whether the turn brought a pack or the link is lost; not
// the memory dump (7) and the screens after it.
inline bool LogKeyWorksOn(float current_page) {
  return current_page < 7;
}

// The text, as a test failure shows it.
std::ostream& operator<<(std::ostream& out, const PageCommand& command);

}  // namespace gmecm::link
