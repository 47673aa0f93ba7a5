#include "util/printable.hpp"

#include <gtest/gtest.h>

#include <string>

namespace gmecm::util {
namespace {

TEST(Printable, ControlCharactersAndWhatIsNotUtf8AreEscaped) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"GM122101.csv", "GM122101.csv"},
      {"\x1b]0;owned\x07log.csv", "\\x1b]0;owned\\x07log.csv"},  // a window title
      {"a\x1b[2Jb", "a\\x1b[2Jb"},                               // a screen clear
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"tab\tline\nend\r\x7f", "tab\\x09line\\x0aend\\x0d\\x7f"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x97", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x97"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},  // CSI as a UTF-8 C1 control
      {"\x9b"
       "2J",
       "\\x9b2J"},                          // CSI as a lone 8-bit byte
      {"\xc3", "\\xc3"},                    // a character cut short
      {"\xc0\xaf", "\\xc0\\xaf"},           // an overlong slash
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

TEST(Printable, AMessagesOwnLineEndsAndTheScreensBytesCanStay) {
  EXPECT_EQ(Printable("one\ntwo\x1b", "\n"), "one\ntwo\\x1b");
  EXPECT_EQ(Printable("one\rtwo\n", "\r"), "one\rtwo\\x0a");
  // On the program's text screen each byte is a CP437 character: only controls go.
  EXPECT_EQ(Printable("\xb3 \xc9\x1b", "", HighBytes::kAsTheyAre), "\xb3 \xc9\\x1b");
}

}  // namespace
}  // namespace gmecm::util
