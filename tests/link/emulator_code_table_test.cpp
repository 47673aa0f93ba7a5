// The virtual ECM's own malfunction code table (tools/ecm-emulator/code_table.hpp) against
// GM's lines: the data stream documents' malfunction words and the byte tables' MALFFLG
// rows, as they stand in tests/data/gm_malfunction_words.txt. The link and end-to-end tests
// hold the program's table against this one, so this one must be GM's.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ecm-emulator/code_table.hpp"

namespace gmecm::test {
namespace {

using ecm_emulator::CodeTable;
using ecm_emulator::EcmKind;
using ecm_emulator::kFirstFlagByte;
using ecm_emulator::kFlagBytes;

// What one source says of data bytes 3-7: the code of each bit, 0 where GM says the bit is
// not used (or says nothing of it).
using GmCodes = std::array<std::array<int, 8>, kFlagBytes>;

using GmLines = std::vector<std::string>;

// The sections of the fixture by their "== <ecm> <source>" line.
std::map<std::string, GmLines> ReadSections() {
  const auto path = std::filesystem::path(GMECM_SOURCE_DIR) / "tests/data/gm_malfunction_words.txt";
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::map<std::string, GmLines> sections;
  GmLines* current = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("#")) continue;
    if (line.starts_with("== ")) {
      current = &sections[line.substr(3)];
      continue;
    }
    if (current != nullptr) current->push_back(line);
  }
  return sections;
}

std::size_t ByteIndex(int data_byte) {
  EXPECT_GE(data_byte, kFirstFlagByte);
  EXPECT_LT(data_byte, kFirstFlagByte + static_cast<int>(kFlagBytes));
  return static_cast<std::size_t>(data_byte - kFirstFlagByte) % kFlagBytes;
}

// A document's words: a word's line ("3  MALFFLG1  MALFUNCTION WORD 1") and a line per bit
// ("0  CODE 23  MAT SENSOR LOW", "(CODE 63)" or "... NOT USED" for an unused bit). Where
// a word's bit numbers repeat (A028's word 3), its lines are in bit order from 0.
GmCodes FromDocument(const GmLines& section) {
  const std::regex word(R"(^\s+(\d+)\s+(?:MALFFLG\d\s+)?MALFUNCTION WORD \d\s*$)");
  const std::regex bit(R"(^\s+(\d)\s+(\(?)(?:MALF )?CODE (\d+)\)?\s*(.*?)\s*$)");
  struct Line {
    int bit, code;
    bool used;
  };
  std::map<int, std::vector<Line>> words;
  int data_byte = 0;
  for (const std::string& text : section) {
    std::smatch m;
    if (std::regex_match(text, m, word)) {
      data_byte = std::stoi(m[1]);
      words[data_byte];
    } else if (std::regex_match(text, m, bit)) {
      EXPECT_NE(data_byte, 0) << text;
      const bool used = m[2].length() == 0 && m[4] != "NOT USED";
      words[data_byte].push_back({std::stoi(m[1]), std::stoi(m[3]), used});
    } else {
      ADD_FAILURE() << "a line neither a word nor a bit: " << text;
    }
  }
  EXPECT_EQ(words.size(), kFlagBytes);
  GmCodes codes{};
  for (const auto& [byte, lines] : words) {
    std::set<int> numbers;
    for (const Line& l : lines) numbers.insert(l.bit);
    const bool in_order = numbers.size() != lines.size();
    if (in_order) {
      EXPECT_EQ(lines.size(), 8u) << "byte " << byte;
    }
    for (std::size_t i = 0; i < lines.size() && i < 8; ++i) {
      const auto b = in_order ? i : static_cast<std::size_t>(lines[i].bit);
      codes[ByteIndex(byte)][b] = lines[i].used ? lines[i].code : 0;
    }
  }
  return codes;
}

// A byte table's rows: "3 <tab> MALFFLG1 <tab> b0 C23 MAT low; b1 C22 TPS low; ...", an item
// naming a range of bits ("b0-b4 C63,C62,C61,C56,C55 n/u"); "n/u" marks an unused bit, a
// row ending "(all n/u)" a byte without codes.
GmCodes FromByteTable(const GmLines& section) {
  const std::regex item(R"(^\s*b(\d)(?:-b(\d))?\s+C(\d+)((?:,C\d+)*)\s*(.*?)\s*$)");
  GmCodes codes{};
  std::set<int> bytes;
  for (const std::string& row : section) {
    std::vector<std::string> columns;
    std::istringstream split(row);
    for (std::string column; std::getline(split, column, '\t');) columns.push_back(column);
    if (columns.size() < 3) {
      ADD_FAILURE() << "not a byte table row: " << row;
      continue;
    }
    const int byte = std::stoi(columns[0]);
    bytes.insert(byte);
    const bool none_used = columns[2].ends_with("(all n/u)");
    std::istringstream items(columns[2]);
    for (std::string text; std::getline(items, text, ';');) {
      std::smatch m;
      if (!std::regex_match(text, m, item)) {
        ADD_FAILURE() << "not a bit of a byte table: " << text;
        continue;
      }
      const int first = std::stoi(m[1]);
      const int last = m[2].matched ? std::stoi(m[2]) : first;
      const bool used = !none_used && m[5].str().find("n/u") == std::string::npos;
      EXPECT_TRUE(!used || first == last) << text;
      for (int b = first; b <= last; ++b)
        codes[ByteIndex(byte)][static_cast<std::size_t>(b)] = used ? std::stoi(m[3]) : 0;
    }
  }
  EXPECT_EQ(bytes.size(), kFlagBytes);
  return codes;
}

TEST(EmulatorCodeTable, EveryBitCarriesTheCodeGmGivesItAndUnusedBitsNone) {
  const std::map<std::string, GmLines> sections = ReadSections();
  struct Ecm {
    const char* name;
    EcmKind kind;
  };
  for (const Ecm& ecm :
       {Ecm{"165", EcmKind::k165}, Ecm{"730", EcmKind::k730}, Ecm{"lt1", EcmKind::kLt1}}) {
    const CodeTable& table = ecm_emulator::CodeTableOf(ecm.kind);
    for (const char* source : {"document", "table"}) {
      const std::string name = std::string(ecm.name) + " " + source;
      SCOPED_TRACE(name);
      const auto found = sections.find(name);
      ASSERT_NE(found, sections.end());
      const GmCodes gm = std::string(source) == "document" ? FromDocument(found->second)
                                                           : FromByteTable(found->second);
      for (std::size_t byte = 0; byte < kFlagBytes; ++byte) {
        for (std::size_t bit = 0; bit < 8; ++bit) {
          EXPECT_EQ(table.bytes[byte][bit].code, gm[byte][bit])
              << "data byte " << kFirstFlagByte + static_cast<int>(byte) << " bit " << bit;
        }
      }
    }
  }
}

}  // namespace
}  // namespace gmecm::test
