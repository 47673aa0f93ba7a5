/*
 * Tests how form files are found, parsed into FormTables and given unit suffixes, and whether the
 * three shipped files suit the pages and CSV columns that use them. The parameterized suite loads
 * one shipped file per ECM type before each test body and then checks the resulting tables. The
 * other tests build small files in memory or in temporary folders, so that each malformed input
 * has a known line number. Tables filled beforehand with marker values show which slots a load
 * wrote and which it left alone. Table slots match byte, status entry and value numbers from 1,
 * except that the picture of value v sits in slot v - 63.
 */
#include "logging/forms.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "logging/items.hpp"
#include "uikit/picture.hpp"
#include "util/one_based.hpp"

namespace gmecm::logging {
namespace {

namespace fs = std::filesystem;

// Taken from the source tree, so the tests do not depend on the current directory. They only read
// this folder; whatever they write goes into a TempDir.
const fs::path kShippedForms = fs::path(GMECM_SOURCE_DIR) / "forms";

// A folder of its own for one test, removed with its contents when the object goes out of scope.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "gmecm-forms-XXXXXX").string();
    // mkdtemp replaces the X's inside the string's own buffer, so path_ can be set from pattern
    // only after this call.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempDir() {
    // With an error_code, a file system error during cleanup is dropped instead of being thrown
    // out of the destructor. Symbolic links are removed without being followed, which matters for
    // the test that links to /dev/zero.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  // Binary mode keeps the CR LF line ends of a shipped file unchanged when it is copied through
  // here.
  void Write(const std::string& name, const std::string& contents) const {
    std::ofstream(path_ / name, std::ios::binary) << contents;
  }

 private:
  fs::path path_;
};

// Copies every byte, blanks and line ends included. A file that cannot be opened gives an empty
// string rather than an error.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The last line gets its LF too, so the element at index i is line i + 1 of the text. The expected
// line numbers in the problem messages rely on this.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Matches part of a message, so callers need not spell out the whole sentence. An empty list gives
// false.
bool Contains(const std::vector<std::string>& problems, const std::string& part) {
  return std::any_of(problems.begin(), problems.end(),
                     [&](const std::string& p) { return p.find(part) != std::string::npos; });
}

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 127 can have.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A small well-formed form file, one entry per line, LF line ends.
std::vector<std::string> ValidLines(int status_count) {
  std::vector<std::string> lines;
  for (int n = 1; n <= decode::kRawByteCount; ++n) {
    lines.push_back(std::to_string(n) + ",\"B" + std::to_string(n) + "\",\"byte " +
                    std::to_string(n) + "\"");
  }
  for (int k = 1; k <= status_count; ++k) {
    // Status entry k names raw byte k + 2, so an entry number can't be mistaken for a byte number:
    // entry 16 must come out as byte 18.
    std::string line = std::to_string(k + 2);
    for (int bit = 0; bit < 8; ++bit) {
      line += ",\"S" + std::to_string(k) + "b" + std::to_string(bit) + "\"";
    }
    lines.push_back(line);
  }
  for (int v = decode::kFirstComputedValue; v <= decode::kValueCount; ++v) {
    lines.push_back("\"V" + std::to_string(v) + "\",\"###.#\"");
  }
  return lines;
}

// Fills each slot, slot 0 included, with content that ValidLines does not produce. A slot that
// still holds "old" or -1 after a load was therefore not written.
FormTables MarkedTables() {
  FormTables t;
  t.RawByteNames.fill("old");
  t.ValueLabels.fill("old");
  t.ValuePictures.fill("old");
  t.StatusBytes.fill(-1);
  for (auto& bits : t.BitNames) bits.fill("old");
  return t;
}

// --- The shipped form files ----------------------------------------------------------------

struct Shipped {
  EcmType type;
  const char* file;
  int status_count;
  int closed_loop_entry;  // the status entry value 86 reads
  int closed_loop_byte;   // the raw byte of the ECM's closed-loop flag
};

// GoogleTest finds this overload by argument-dependent lookup and prints the file name as the
// parameter, not the raw bytes of the struct.
void PrintTo(const Shipped& s, std::ostream* out) {
  *out << s.file;
}

constexpr Shipped kShipped[] = {
    {EcmType::kEcm165, "165form.dat", 16, 10, 63},
    {EcmType::kEcm730, "730form.dat", 20, 20, 63},
    {EcmType::kLt1, "LT1form.dat", 19, 17, 19},
};

class ShippedForm : public ::testing::TestWithParam<Shipped> {
 protected:
  void SetUp() override {
    // Only the shipped folder is searched, so a form file in the current directory cannot stand in
    // for the one under test.
    report_ = LoadFormFile(decode::ProfileOf(GetParam().type), {kShippedForms}, tables_);
    // A fatal failure in SetUp keeps the test body from running, so the tests below can take a
    // complete load for granted.
    ASSERT_TRUE(report_.ok()) << ::testing::PrintToString(report_.problems);
  }
  FormTables tables_;
  FormFileReport report_;
};

// ValueLabels serves two kinds of entry: slots 1-63 hold the raw byte descriptions and slots 64-88
// the labels of the computed values. The two loops cover both parts.
TEST_P(ShippedForm, ReadsCleanlyWithEveryNameLabelAndPicture) {
  const Shipped& s = GetParam();
  EXPECT_EQ(report_.path.filename(), s.file);
  EXPECT_EQ(tables_.StatusByteCount, s.status_count);
  for (int n = 1; n <= decode::kRawByteCount; ++n) {
    EXPECT_FALSE(util::At(tables_.RawByteNames, n).empty()) << "byte " << n;
    EXPECT_FALSE(util::At(tables_.ValueLabels, n).empty()) << "byte " << n;
  }
  for (int v = decode::kFirstComputedValue; v <= decode::kValueCount; ++v) {
    EXPECT_FALSE(util::At(tables_.ValueLabels, v).empty()) << "value " << v;
  }
  std::set<int> status_bytes;
  for (int k = 1; k <= s.status_count; ++k) {
    // insert reports false in second when the byte is already in the set, which is how a raw byte
    // listed under two status entries is caught.
    EXPECT_TRUE(status_bytes.insert(util::At(tables_.StatusBytes, k)).second)
        << "raw byte " << util::At(tables_.StatusBytes, k) << " listed twice";
    for (const std::string& name : util::At(tables_.BitNames, k)) EXPECT_FALSE(name.empty()) << k;
  }
  // The fixture's tables start out fresh and the parser leaves entries past the count alone, so
  // these must still be 0.
  for (int k = s.status_count + 1; k <= kMaxStatusBytes; ++k)
    EXPECT_EQ(util::At(tables_.StatusBytes, k), 0);
}

// Ties the order of the status entries to the code that uses them: in LT1form.dat entry 17 must
// name raw byte 19, and bit 7 of that entry must be the closed-loop flag. Moving a status line in
// a form file breaks this even though the file still parses.
TEST_P(ShippedForm, ClosedLoopFlagSitsAtTheEntryValue86Reads) {
  const Shipped& s = GetParam();
  EXPECT_EQ(util::At(tables_.StatusBytes, s.closed_loop_entry), s.closed_loop_byte);
  // The entry number counts from 1 but the bits count from 0, so [7] is the last of the eight
  // names. Case is folded before the comparison, so capitals in the file do not matter.
  const std::string& bit7 = util::At(tables_.BitNames, s.closed_loop_entry)[7];
  EXPECT_TRUE(Lower(bit7).starts_with("closed loop")) << bit7;
}

TEST_P(ShippedForm, NamesFitTheirPagesAndMakeDistinctCsvColumns) {
  const Shipped& s = GetParam();
  // Collects raw byte names, bit names and computed value labels in one list, because a name must
  // be unique across all three groups and not just within its own.
  std::vector<std::string> columns;
  for (int n = 1; n <= decode::kRawByteCount; ++n) {
    // Raw page: the description from column 13 to 80.
    EXPECT_LE(util::At(tables_.ValueLabels, n).size(), 68u) << "byte " << n;
    columns.push_back(util::At(tables_.RawByteNames, n));
  }
  for (int k = 1; k <= s.status_count; ++k) {
    // Bit page: "kk:" and the byte's name in a 36-column block; bit names cut at 32.
    EXPECT_LE(util::At(tables_.RawByteNames, util::At(tables_.StatusBytes, k)).size(), 32u)
        << "status " << k;
    for (const std::string& name : util::At(tables_.BitNames, k)) {
      EXPECT_LE(name.size(), 32u) << name;
      columns.push_back(name);
    }
  }
  for (int v = decode::kFirstComputedValue; v <= decode::kValueCount; ++v) {
    columns.push_back(util::At(tables_.ValueLabels, v));
  }
  std::set<std::string> seen;
  for (const std::string& column : columns) {
    // A comma or a double quote inside a name would split or garble the CSV header unless the name
    // were quoted.
    EXPECT_EQ(column.find_first_of(",\""), std::string::npos) << column;
    EXPECT_TRUE(seen.insert(column).second) << "column name \"" << column << "\" repeats";
  }
}

TEST_P(ShippedForm, EveryLineEndsWithCrLf) {
  const std::string bytes = ReadBytes(report_.path);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  // Checks both directions, so a lone LF and a lone CR each fail. The tests for i > 0 and i + 1 <
  // size keep the neighbour lookups inside the string.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "LF alone at " << i;
    } else if (bytes[i] == '\r') {
      EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "CR alone at " << i;
    }
  }
}

// A plain number picture: '#' with at most one '.', so that its printed width is its length.
bool IsPlainNumberPicture(const std::string& picture) {
  // "###.#" passes. "RPM" and "." fail for want of a '#', "#,###" fails on the comma, and "#.#.#"
  // fails on its second point.
  return picture.find('#') != std::string::npos &&
         picture.find_first_not_of("#.") == std::string::npos &&
         std::count(picture.begin(), picture.end(), '.') <= 1;
}

// value is the number of a computed value, 64-88. Both low and high are printed by the picture
// test, so each has to fit.
struct TypicalRange {
  int value;
  float low, high;
};

// The ranges the computed values take on a running engine (or at their limits).
constexpr TypicalRange kTypical[] = {
    {64, 0, 6375},  {65, 0, 5},      {66, 0, 5},     {67, 0, 250},  {68, 0, 100},
    {69, -40, 360}, {70, -40, 304},  {71, 0, 60},    {72, 0, 255},  {73, 0, 44.8f},
    {74, 0, 1127},  {75, 0, 255},    {76, 0, 255},   {77, 0, 255},  {78, 0, 255},
    {79, 0, 255},   {80, 0, 99.99f}, {81, 0, 99.8f}, {82, 0, 3187}, {83, 0, 25.5},
    {84, 0, 65535}, {85, -999, 999}, {86, 0, 1},     {87, 0, 255},  {88, 0, 255},
};

// Replaces the general range of one value for one ECM type, where that ECM gives the value another
// meaning or scale.
struct TypicalOverride {
  EcmType type;
  TypicalRange range;
};

constexpr TypicalOverride kTypicalOverrides[] = {
    {EcmType::kEcm165, {65, 0, 255.99f}},   // mass air flow, g/s
    {EcmType::kEcm165, {68, -15, 115}},     // percent of the TPS span set up; not limited
    {EcmType::kEcm730, {79, -17.8f, 255}},  // MAT A/D count, shifted when Celsius is chosen
    {EcmType::kLt1, {73, 0, 127.5}},        // knock retard N / 2
    {EcmType::kLt1, {75, 0, 1127}},         // right O2 sensor, mV
};

TEST_P(ShippedForm, PicturesPrintTypicalValuesWithinTheirLength) {
  // range is a copy, so putting an override into it leaves kTypical unchanged for the next ECM
  // type.
  for (TypicalRange range : kTypical) {
    for (const TypicalOverride& o : kTypicalOverrides) {
      if (o.type == GetParam().type && o.range.value == range.value) range = o.range;
    }
    // Pictures exist only for computed values, so value 64 is in slot 1 and value 88 in slot 25.
    const std::string& picture = util::At(tables_.ValuePictures, range.value - 63);
    EXPECT_TRUE(IsPlainNumberPicture(picture)) << "value " << range.value << ": " << picture;
    // Both ends are tried because the low one can be the wider: -999 takes four characters where
    // 999 takes three.
    for (float typical : {range.low, range.high}) {
      const uikit::PictureResult printed = uikit::RenderPicture(picture, {&typical, 1});
      ASSERT_TRUE(printed.ok) << "value " << range.value << ": " << printed.error;
      // The printed text must be exactly as long as the picture. A longer one would push the rest
      // of its line to the right, and the column test below works from picture lengths alone.
      EXPECT_EQ(printed.text.size(), picture.size())
          << "value " << range.value << ": " << typical << " prints as \"" << printed.text << "\"";
    }
  }
}

TEST_P(ShippedForm, SummaryPageColumnsDoNotOverlap) {
  // The labels as the pages show them, with the longest unit suffixes.
  FormTables shown = tables_;
  // Temperature unit 0 gives "deg F" and speed unit 1 gives "Km/Hr", which is longer than "MPH".
  AppendUnitSuffixes(shown, *decode::ProfileOf(GetParam().type), 0, 1);
  const auto label = [&](int v) { return util::At(shown.ValueLabels, v).size(); };
  const auto picture = [&](int v) { return util::At(shown.ValuePictures, v - 63).size(); };
  struct Row {
    int left, right;  // right 0: none
  };
  // Each row pairs the values shown side by side. Values 85 and 86 are in none of these rows, so
  // their widths are not checked here.
  constexpr Row kRows[] = {{64, 74}, {65, 75}, {66, 76}, {67, 77}, {68, 78}, {69, 79},
                           {70, 80}, {71, 81}, {72, 82}, {73, 83}, {87, 84}, {88, 0}};
  for (const Row& row : kRows) {
    // Left values end in column 9, their labels start in column 13.
    EXPECT_LE(picture(row.left), 9u) << "value " << row.left;
    if (row.right == 0) continue;
    // Right values end in column 50, labels start in column 54 and end by column 80.
    const std::size_t right_start = 51 - picture(row.right);
    EXPECT_LT(13 + label(row.left), right_start) << "value " << row.left << " meets " << row.right;
    // A label that starts in column 54 may have at most 27 characters: 53 + 27 = 80.
    EXPECT_LE(53 + label(row.right), 80u) << "value " << row.right;
  }
}

INSTANTIATE_TEST_SUITE_P(FormFiles, ShippedForm, ::testing::ValuesIn(kShipped),
                         [](const ::testing::TestParamInfo<Shipped>& param_info) {
                           // The first three characters give "165", "730" and "LT1". The whole
                           // file name would not do, since a GoogleTest name may not contain a
                           // dot.
                           return std::string(param_info.param.file, 3);
                         });

// --- Finding the file ----------------------------------------------------------------------

TEST(FormSearch, FirstFolderHoldingTheFileWins) {
  TempDir work, data;
  const std::string shipped = ReadBytes(kShippedForms / "730form.dat");
  data.Write("730form.dat", shipped);
  // The order of this list is the search order. The work folder is still empty at this point, so
  // the first lookup has to move on to the data folder.
  const std::vector<fs::path> dirs = {work.path(), data.path(), kShippedForms};

  EXPECT_EQ(FindFormFile("730form.dat", dirs), data.path() / "730form.dat");
  EXPECT_EQ(FindFormFile("LT1form.dat", dirs), kShippedForms / "LT1form.dat");
  EXPECT_EQ(FindFormFile("nosuch.dat", dirs), std::nullopt);

  // A copy in the current directory comes before the installed one.
  std::string edited = shipped;
  // Old and new name are both seven characters long, so nothing else in the file moves. If the
  // shipped file no longer held PROMIDA, find would return npos and replace would throw.
  edited.replace(edited.find("PROMIDA"), 7, "MYPROM1");
  work.Write("730form.dat", edited);
  FormTables tables;
  const FormFileReport report = LoadFormFile(decode::ProfileOf(EcmType::kEcm730), dirs, tables);
  EXPECT_TRUE(report.ok()) << ::testing::PrintToString(report.problems);
  EXPECT_EQ(report.path, work.path() / "730form.dat");
  EXPECT_EQ(tables.RawByteNames[1], "MYPROM1");
}

// The second folder holds a good LT1form.dat, so skipping the bad entry would load without any
// complaint. The test demands a stop at the first folder instead, with one problem that gives the
// path and the reason.
TEST(FormSearch, AFolderPipeOrDeviceUnderTheNameIsRefusedNotPassedOver) {
  struct Case {
    const char* what;
    // Returns void because ASSERT_EQ, used by the pipe case, can only return from a void function.
    std::function<void(const fs::path&)> make;
    const char* words;
  };
  // Opening a pipe for reading can block until a writer appears, and /dev/zero never reaches an
  // end. Either would hang a loader that simply opened the path and read on.
  const Case cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); },
       "it is a folder, not a file"},
      {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "it is a named pipe, not a file"},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "it is a device, not a file"},
      {"too large",
       [](const fs::path& p) {
         std::ofstream(p).close();
         // 2 << 20 is 2097152, twice the limit of 1048576 bytes. resize_file extends the empty
         // file without the test having to write the data.
         fs::resize_file(p, 2 << 20);
       },
       "it is larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir work;
    const fs::path path = work.path() / "LT1form.dat";
    c.make(path);
    FormTables tables = MarkedTables();
    const FormFileReport report =
        LoadFormFile(decode::ProfileOf(EcmType::kLt1), {work.path(), kShippedForms}, tables);
    EXPECT_FALSE(report.ok());
    EXPECT_EQ(report.path, path);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_NE(report.problems[0].find(path.string()), std::string::npos) << report.problems[0];
    EXPECT_NE(report.problems[0].find(c.words), std::string::npos) << report.problems[0];
    EXPECT_EQ(tables.RawByteNames[1], "old") << "the shipped file took its place";
  }
}

TEST(FormSearch, MissingFileIsNamedAndTablesKept) {
  TempDir work;
  FormTables tables = MarkedTables();
  const FormFileReport report =
      LoadFormFile(decode::ProfileOf(EcmType::kLt1), {work.path()}, tables);
  EXPECT_FALSE(report.complete);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0],
            "The form file LT1form.dat was not found in " + work.path().string() + ".");
  EXPECT_EQ(tables.RawByteNames[1], "old");
  EXPECT_EQ(tables.StatusBytes[1], -1);

  // A null profile must be reported as a failure, even with the shipped folder at hand, and must
  // leave the tables as they were.
  const FormFileReport none = LoadFormFile(nullptr, {kShippedForms}, tables);
  EXPECT_FALSE(none.ok());
  EXPECT_EQ(tables.RawByteNames[1], "old");
}

// --- Reading: item syntax and malformed files ------------------------------------------------

TEST(FormItems, ItemSyntax) {
  struct Case {
    const char* text;
    std::vector<std::string> items;  // all read as text
  };
  // An empty item between two commas counts, but empty lines add no items, and CR LF ends one
  // line, not two. In the last case the UTF-8 byte order mark is skipped; its literal is split
  // because "\xBFa" would be read as one longer hex escape.
  const Case cases[] = {
      {"a,b\r\nc", {"a", "b", "c"}},
      {"a\nb\rc", {"a", "b", "c"}},  // LF and a lone CR end lines too
      {"   lead,\"  kept, comma\",x", {"lead", "  kept, comma", "x"}},
      {"trail  ,x", {"trail  ", "x"}},  // unquoted text keeps trailing blanks
      {"a,,b", {"a", "", "b"}},
      {"a\r\n\r\n\r\nb", {"a", "b"}},  // blank lines pass as line ends
      {"\"q\"  ,y", {"q", "y"}},
      {"\xEF\xBB\xBF"
       "a,b",
       {"a", "b"}},
  };
  for (const Case& c : cases) {
    ItemReader reader(c.text);
    std::vector<std::string> items;
    while (std::optional<Item> item = reader.ReadText()) items.push_back(item->text);
    EXPECT_EQ(items, c.items) << ::testing::PrintToString(std::string(c.text));
  }
  // The blank and line end after 64 must not yield another, empty item.
  ItemReader numbers("12 34,5\r\n 64 \r\n");  // a number ends at a space
  std::vector<std::string> texts;
  while (std::optional<Item> item = numbers.ReadNumber()) texts.push_back(item->text);
  EXPECT_EQ(texts, (std::vector<std::string>{"12", "34", "5", "64"}));
}

TEST(FormItems, DecimalValue) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // The whole text has to be a decimal number. "12abc" and "inf" are listed because strtod would
  // take the first in part and the second as infinity.
  const Case cases[] = {
      {"12", 12},
      {"-3", -3},
      {"+7", 7},
      {"2.5", 2.5},
      {".5", .5},
      {"1E+2", 100},
      {"6e1", 60},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"12abc", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1E", std::nullopt},
      {"-", std::nullopt},
      {"inf", std::nullopt},
  };
  // Exact comparison works here because every expected number can be held exactly in a double.
  for (const Case& c : cases) EXPECT_EQ(DecimalValue(c.text), c.value) << c.text;
}

TEST(FormRead, LayoutOverLinesDoesNotMatter) {
  const std::string shipped = ReadBytes(kShippedForms / "LT1form.dat");
  FormTables expected;
  ASSERT_TRUE(ParseFormFile(shipped, 19, expected).ok());

  // lf_only drops each CR; one_line also turns each LF into a comma, so the whole file becomes a
  // single line. Equal tables show that entries are told apart by counting items, not lines.
  std::string lf_only, one_line;
  for (char c : shipped) {
    if (c != '\r') lf_only += c;
    if (c != '\r') one_line += c == '\n' ? ',' : c;
  }
  for (const std::string& text : {lf_only, one_line}) {
    FormTables tables;
    const FormFileReport report = ParseFormFile(text, 19, tables);
    EXPECT_TRUE(report.ok()) << ::testing::PrintToString(report.problems);
    EXPECT_EQ(tables.RawByteNames, expected.RawByteNames);
    EXPECT_EQ(tables.ValueLabels, expected.ValueLabels);
    EXPECT_EQ(tables.ValuePictures, expected.ValuePictures);
    EXPECT_EQ(tables.StatusBytes, expected.StatusBytes);
    EXPECT_EQ(tables.BitNames, expected.BitNames);
  }
}

TEST(FormRead, RawBytesFillTheSlotTheirNumberNames) {
  std::vector<std::string> lines = ValidLines(16);
  // Only the 63 raw byte lines are reversed, so byte 63 comes first. Status entries and values
  // carry no number of their own slot and have to stay in order.
  std::reverse(lines.begin(), lines.begin() + decode::kRawByteCount);
  // The quote here is never closed, yet no problem is expected: reading stops after the picture of
  // value 88.
  lines.push_back("anything after the last entry, 99, \"is ignored");
  FormTables tables;
  const FormFileReport report = ParseFormFile(Joined(lines), 16, tables);
  EXPECT_TRUE(report.ok()) << ::testing::PrintToString(report.problems);
  EXPECT_EQ(tables.RawByteNames[1], "B1");
  EXPECT_EQ(tables.ValueLabels[63], "byte 63");
  EXPECT_EQ(tables.StatusBytes[16], 18);
  EXPECT_EQ(tables.BitNames[16][7], "S16b7");
  EXPECT_EQ(tables.ValueLabels[88], "V88");
  EXPECT_EQ(tables.ValuePictures[25], "###.#");
}

TEST(FormRead, StatusEntriesPastTheCountKeepTheirContent) {
  FormTables tables;
  ASSERT_TRUE(ParseFormFile(ReadBytes(kShippedForms / "730form.dat"), 20, tables).ok());
  // Copied before the second parse, which writes into the same tables.
  const FormTables after730 = tables;
  ASSERT_TRUE(ParseFormFile(ReadBytes(kShippedForms / "165form.dat"), 16, tables).ok());
  // Entries 17-20 still describe the 730 after this load, so code that walks the status entries
  // must stop at StatusByteCount.
  EXPECT_EQ(tables.StatusByteCount, 16);
  for (int k = 17; k <= 20; ++k) {
    EXPECT_EQ(util::At(tables.StatusBytes, k), util::At(after730.StatusBytes, k)) << k;
    EXPECT_EQ(util::At(tables.BitNames, k), util::At(after730.BitNames, k)) << k;
  }
}

TEST(FormRead, MalformedFilesAreReportedInWords) {
  const std::vector<std::string> valid = ValidLines(16);
  const int status_start = decode::kRawByteCount;  // index of the first status line
  const int values_start = decode::kRawByteCount + 16;
  const auto with = [&](int index, const std::string& line) {
    std::vector<std::string> lines = valid;
    util::At(lines, index) = line;
    return Joined(lines);
  };
  const auto first = [&](int count, const std::string& tail = "") {
    std::vector<std::string> lines(valid.begin(), valid.begin() + count);
    return Joined(lines) + tail;
  };
  struct Case {
    const char* what;
    std::string text;
    // False only when the file runs out before the last entry. A file with rejected entries is
    // still complete if it was read to its end.
    bool complete;
    // Compared in order, and the number of problems must match too, so an extra message fails the
    // case.
    std::vector<std::string> problems;  // parts of the problems, one per problem
  };
  const Case cases[] = {
      {"empty file", "", false, {"f.dat is empty: expected the byte number of raw byte entry 1"}},
      {"ends in a raw entry",
       first(9, "10,\"B10\"\n"),
       false,
       {"f.dat ends early after line 10: expected the description of byte 10."}},
      {"ends after the raw bytes",
       first(status_start),
       false,
       {"ends early after line 63: expected the raw byte number of status byte 1 of 16."}},
      {"ends in a status entry",
       first(status_start + 1, "4,\"a\",\"b\",\"c\"\n"),
       false,
       {"after line 65: expected the name of bit 3 of status byte 2 of 16."}},
      {"ends in the values",
       first(values_start + 6, "\"V70\"\n"),
       false,
       {"after line 86: expected the picture of value 70."}},
      {"byte number 0",
       with(4, "0,\"X\",\"Y\""),
       true,
       {"f.dat line 5: byte number 0 is outside 1-63; the entry is not stored.",
        "f.dat has no entry for raw byte 5."}},
      {"byte number 64",
       with(4, "64,\"X\",\"Y\""),
       true,
       {"line 5: byte number 64 is outside 1-63", "has no entry for raw byte 5."}},
      {"junk byte number",
       with(0, "abc,\"X\",\"Y\""),
       true,
       {"line 1: expected the byte number of raw byte entry 1 of 63, found \"abc\"; the entry "
        "is not stored.",
        "has no entry for raw byte 1."}},
      {"byte given twice",
       with(6, "6,\"X\",\"Y\""),
       true,
       {"line 7: byte 6 is given again (first on line 6); this entry replaces it.",
        "has no entry for raw byte 7."}},
      {"status byte outside",
       with(status_start + 2, "99,a,b,c,d,e,f,g,h"),
       true,
       {"line 66: byte number 99 is outside 1-63; status byte 3 of 16 is left unset."}},
      {"quote not closed",
       with(2, "3,\"B3\",\"byte 3"),
       true,
       {"f.dat line 3: the quote before \"byte 3\" is not closed."}},
      {"text after a quote",
       with(2, "3,\"B3\" x,\"byte 3\""),
       true,
       {"f.dat line 3: text after the closing quote of \"B3\" is ignored."}},
      {"picture without a field",
       with(values_start, "\"V64\",\"RPM\""),
       true,
       {"f.dat gives value 64 the picture \"RPM\", which has no number field."}},
  };
  for (const Case& c : cases) {
    FormTables tables = MarkedTables();
    const FormFileReport report = ParseFormFile(c.text, 16, tables, "f.dat");
    EXPECT_EQ(report.complete, c.complete) << c.what;
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(report.problems.size(), c.problems.size())
        << c.what << ": " << ::testing::PrintToString(report.problems);
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_NE(report.problems[i].find(c.problems[i]), std::string::npos)
          << c.what << ": " << report.problems[i];
    }
    // Slot 0 is never written; a rejected byte leaves its slot as it was.
    EXPECT_EQ(tables.RawByteNames[0], "old") << c.what;
    EXPECT_EQ(tables.ValueLabels[0], "old") << c.what;
    EXPECT_EQ(tables.StatusBytes[0], -1) << c.what;
    if (Contains(report.problems, "no entry for raw byte 5")) {
      EXPECT_EQ(tables.RawByteNames[5], "old") << c.what;
    }
    for (int k = 17; k <= kMaxStatusBytes; ++k)
      EXPECT_EQ(util::At(tables.StatusBytes, k), -1) << c.what;
  }
}

TEST(FormRead, StatusCountIsKeptWithinTheTable) {
  const std::string text = Joined(ValidLines(kMaxStatusBytes));
  // Counts below 1 are raised to 1 and counts above the table size are cut to it. With a count of
  // 1 the remaining status lines are read as values, so the text may give problems but does not
  // run out; that is why complete is checked and not ok().
  for (int count : {-5, 0, 25}) {
    FormTables tables;
    const FormFileReport report = ParseFormFile(text, count, tables);
    EXPECT_EQ(tables.StatusByteCount, std::clamp(count, 1, kMaxStatusBytes));
    EXPECT_TRUE(report.complete) << count;
  }
}

// --- Unit suffixes ---------------------------------------------------------------------------

TEST(FormUnits, SuffixesFollowTheSettings) {
  struct Case {
    EcmType type;
    int temp_unit, speed_unit;
    // label79 shows that value 79 gets a temperature suffix on the 730 with Celsius, while its
    // label on the other two types stays as the file has it.
    const char *speed, *temp, *label79;
    char unit;
  };
  const Case cases[] = {
      {EcmType::kEcm165, 0, 0, "Vehicle speed MPH", "Coolant temp deg F", "Load variable", 'F'},
      {EcmType::kEcm165, 1, 1, "Vehicle speed Km/Hr", "Coolant temp deg C", "Load variable", 'C'},
      {EcmType::kEcm730, 1, 0, "Vehicle speed MPH", "Coolant temp deg C", "MAT raw A/D count deg C",
       'C'},
      {EcmType::kLt1, 0, 1, "Vehicle speed Km/Hr", "Coolant temp deg F", "Average integrator", 'F'},
  };
  for (const Case& c : cases) {
    // Loaded anew for each case, since the suffixes are written into the labels of the tables
    // passed in.
    FormTables tables;
    const decode::EcmProfile& ecm = *decode::ProfileOf(c.type);
    ASSERT_TRUE(LoadFormFile(&ecm, {kShippedForms}, tables).ok());
    AppendUnitSuffixes(tables, ecm, c.temp_unit, c.speed_unit);
    EXPECT_EQ(tables.ValueLabels[67], c.speed);
    EXPECT_EQ(tables.ValueLabels[70], c.temp);
    EXPECT_EQ(tables.ValueLabels[69], std::string("Manifold air temp deg ") + c.unit);
    EXPECT_EQ(tables.ValueLabels[79], c.label79);
  }
}

}  // namespace
}  // namespace gmecm::logging
