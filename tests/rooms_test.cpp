// The rooms of src/ keep to their rules: every #include line of every file under src/ names
// a header of its own room, of a room its rule in src/rooms.txt lists, the C++ library or a
// system header its rule lists; every folder of src/ has a rule, and no rules make a circle.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace gmecm::test {
namespace {

namespace fs = std::filesystem;

struct RoomRule {
  std::set<std::string> rooms;   // rooms (and generated headers) it may include
  std::set<std::string> system;  // system headers it may include
};
using RoomRules = std::map<std::string, RoomRule>;

std::set<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::set<std::string> words;
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

// The table: "room | rooms | system headers" a line, '#' starts a comment line. A line of
// another shape is a fault.
RoomRules ReadRules(const fs::path& table, std::vector<std::string>& faults) {
  std::ifstream in(table);
  if (!in) faults.push_back(table.string() + ": cannot be read");
  RoomRules rules;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t first = line.find('|');
    const std::size_t second = first == std::string::npos ? first : line.find('|', first + 1);
    const std::set<std::string> room =
        Words(first == std::string::npos ? line : line.substr(0, first));
    if (second == std::string::npos || room.size() != 1 ||
        line.find('|', second + 1) != std::string::npos) {
      faults.push_back(table.string() + ":" + std::to_string(number) +
                       ": not \"room | rooms | system headers\": " + line);
      continue;
    }
    RoomRule& rule = rules[*room.begin()];
    rule.rooms = Words(line.substr(first + 1, second - first - 1));
    rule.system = Words(line.substr(second + 1));
  }
  return rules;
}

// Each include of a file under `src` that its room's rule does not allow, as
// "room/file:line: ...".
std::vector<std::string> BrokenIncludes(const fs::path& src, const RoomRules& rules) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<std::string> broken;
  for (const fs::directory_entry& folder : fs::directory_iterator(src)) {
    if (!folder.is_directory()) continue;
    const std::string room = folder.path().filename().string();
    const auto rule = rules.find(room);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder.path())) {
      if (!entry.is_regular_file()) continue;
      const std::string name = fs::relative(entry.path(), src).string();
      std::ifstream in(entry.path());
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        std::smatch match;
        if (!std::regex_search(line, match, kInclude)) continue;
        const std::string header = match[2];
        const std::string where = name + ":" + std::to_string(number) + ": ";
        if (rule == rules.end()) {
          broken.push_back(where + "room " + room + " has no rule");
        } else if (match[1] == "\"") {
          const std::string to = header.substr(0, header.find('/'));
          if (to != room && rule->second.rooms.count(to) == 0)
            broken.push_back(where + "includes \"" + header + "\": " + room + " may not include " +
                             to);
        } else if (header.find_first_of("./") != std::string::npos &&
                   rule->second.system.count(header) == 0) {
          broken.push_back(where + "includes <" + header + ">, which " + room +
                           "'s rule does not name");
        }
      }
    }
  }
  return broken;
}

// The rooms of a circle of "may include" (a room that may include itself by way of others),
// or the rooms named in rules that have none of their own; empty when neither.
std::vector<std::string> RuleFaults(const RoomRules& rules) {
  std::vector<std::string> faults;
  std::map<std::string, int> state;  // 1: on the way, 2: done
  std::vector<std::string> way;
  std::function<void(const std::string&)> visit = [&](const std::string& room) {
    state[room] = 1;
    way.push_back(room);
    for (const std::string& to : rules.at(room).rooms) {
      if (rules.count(to) == 0) {
        if (!to.ends_with(".hpp"))
          faults.push_back(room + " may include " + to + ", which has no rule");
        continue;
      }
      if (state[to] == 1) {
        std::string circle;
        for (auto it = std::find(way.begin(), way.end(), to); it != way.end(); ++it)
          circle += *it + " -> ";
        faults.push_back("circle: " + circle + to);
      } else if (state[to] == 0) {
        visit(to);
      }
    }
    way.pop_back();
    state[room] = 2;
  };
  for (const auto& [room, rule] : rules) {
    if (state[room] == 0) visit(room);
  }
  return faults;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

const fs::path kSrc = fs::path(GMECM_SOURCE_DIR) / "src";

TEST(Rooms, EveryIncludeUnderSrcIsOneItsRoomsRuleAllows) {
  std::vector<std::string> faults;
  const RoomRules rules = ReadRules(kSrc / "rooms.txt", faults);
  ASSERT_EQ(faults, std::vector<std::string>{});
  ASSERT_GT(rules.size(), 10u);
  const std::vector<std::string> broken = BrokenIncludes(kSrc, rules);
  EXPECT_TRUE(broken.empty()) << Joined(broken);
}

TEST(Rooms, EveryFolderOfSrcHasARuleAndTheRulesMakeNoCircle) {
  std::vector<std::string> faults;
  const RoomRules rules = ReadRules(kSrc / "rooms.txt", faults);
  std::set<std::string> folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(kSrc)) {
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }
  std::set<std::string> ruled;
  for (const auto& [room, rule] : rules) ruled.insert(room);
  EXPECT_EQ(ruled, folders);
  const std::vector<std::string> rule_faults = RuleFaults(rules);
  faults.insert(faults.end(), rule_faults.begin(), rule_faults.end());
  EXPECT_TRUE(faults.empty()) << Joined(faults);
}

// The check itself on a tree of its own: it finds an include its rule does not allow,
// whichever way it is written, and lets the allowed ones pass.
TEST(Rooms, TheCheckFindsEveryIncludeARuleDoesNotAllow) {
  TempDir dir;
  const fs::path src = dir / "src";
  fs::create_directories(src / "low" / "inner");
  fs::create_directories(src / "high");
  fs::create_directories(src / "stray");
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(src / name) << text;
  };
  write("rooms.txt",
        "# room | rooms | system\n"
        "low  | | unistd.h\n"
        "high | low gen.hpp | \n");
  write("low/a.hpp", "#include <vector>\n#include <unistd.h>\n#include \"low/inner/b.hpp\"\n");
  write("low/a.cpp", "#include \"high/c.hpp\"\n  #  include <curses.h>\n// #include \"x\"\n");
  write("low/inner/b.hpp", "#include <sys/stat.h>\n");
  write("high/c.hpp", "#include \"low/a.hpp\"\n#include \"gen.hpp\"\n#include <unistd.h>\n");
  write("stray/d.hpp", "#include <string>\n");
  std::vector<std::string> faults;
  const RoomRules rules = ReadRules(src / "rooms.txt", faults);
  EXPECT_EQ(faults, std::vector<std::string>{});
  std::vector<std::string> broken = BrokenIncludes(src, rules);
  std::sort(broken.begin(), broken.end());
  EXPECT_EQ(broken, (std::vector<std::string>{
                        "high/c.hpp:3: includes <unistd.h>, which high's rule does not name",
                        "low/a.cpp:1: includes \"high/c.hpp\": low may not include high",
                        "low/a.cpp:2: includes <curses.h>, which low's rule does not name",
                        "low/inner/b.hpp:1: includes <sys/stat.h>, which low's rule does not name",
                        "stray/d.hpp:1: room stray has no rule",
                    }));
  EXPECT_EQ(RuleFaults(rules), std::vector<std::string>{});

  write("rooms.txt", "low | high |\nhigh | low |\nmid | nowhere\n");
  faults.clear();
  const RoomRules circle = ReadRules(src / "rooms.txt", faults);
  EXPECT_EQ(faults, std::vector<std::string>{(src / "rooms.txt").string() +
                                             ":3: not \"room | rooms | system headers\": "
                                             "mid | nowhere"});
  EXPECT_EQ(RuleFaults(circle), std::vector<std::string>{"circle: high -> low -> high"});
}

}  // namespace
}  // namespace gmecm::test
