#include "logging/log_marks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace gmecm::logging {
namespace {

constexpr std::string_view kFirstLine = "Date :01-03-2027 Time :15:04:26, 730, small";

TEST(LogMarks, AppendNumbersTheMarksAndReadingGivesThemBack) {
  test::TempDir dir;
  const std::filesystem::path log = dir / "GM010301.csv";
  for (const float elapsed : {1.25f, 2.5f, 13.0625f}) {
    const MarkWritten w =
        AppendMark(log, kFirstLine, elapsed, "01-03-2027", "15:04:30", kMarkFromSignal);
    ASSERT_TRUE(w.result.ok) << w.result.message;
  }
  EXPECT_EQ(test::ReadText(dir / "GM010301.marks"),
            "Marks of Date :01-03-2027 Time :15:04:26, 730, small\r\n"
            "Mark,Elapsed(s),Date,Time,From\r\n"
            "1,1.2500,01-03-2027,15:04:30,SIGUSR1\r\n"
            "2,2.5000,01-03-2027,15:04:30,SIGUSR1\r\n"
            "3,13.0625,01-03-2027,15:04:30,SIGUSR1\r\n");
  const MarksRead read = ReadMarks(log, kFirstLine);
  EXPECT_EQ(read.problem, "");
  ASSERT_EQ(read.marks.size(), 3u);
  EXPECT_EQ(read.marks[2].number, 3);
  EXPECT_DOUBLE_EQ(read.marks[2].elapsed, 13.0625);
  EXPECT_EQ(read.marks[2].from, "SIGUSR1");
  // A log without marks has none, and nothing to say.
  const MarksRead none = ReadMarks(dir / "GM010302.csv", kFirstLine);
  EXPECT_TRUE(none.marks.empty());
  EXPECT_EQ(none.problem, "");
}

TEST(LogMarks, TheMarksOfAnEarlierLogUnderTheNameAreReplacedNotContinued) {
  test::TempDir dir;
  const std::filesystem::path log = dir / "GM010301.csv";
  ASSERT_TRUE(AppendMark(log, "Date :01-02-2027 Time :09:00:00, 165, big", 4, "01-02-2027",
                         "09:00:04", kMarkFromKey)
                  .result.ok);
  // Read against the new log, the old marks are not this log's.
  const MarksRead stale = ReadMarks(log, kFirstLine);
  EXPECT_TRUE(stale.marks.empty());
  EXPECT_NE(stale.problem.find("marks of another log"), std::string::npos) << stale.problem;
  const MarkWritten w = AppendMark(log, kFirstLine, 7, "01-03-2027", "15:04:33", kMarkFromKey);
  ASSERT_TRUE(w.result.ok) << w.result.message;
  EXPECT_EQ(w.number, 1);
  const MarksRead read = ReadMarks(log, kFirstLine);
  ASSERT_EQ(read.marks.size(), 1u) << read.problem;
  EXPECT_DOUBLE_EQ(read.marks[0].elapsed, 7);
}

TEST(LogMarks, ABadLineEndsTheMarksThatAreShown) {
  const std::string text =
      "Marks of Date :01-03-2027 Time :15:04:26, 730, small\r\n"
      "Mark,Elapsed(s),Date,Time,From\r\n"
      "1,1.2500,01-03-2027,15:04:30,M key\r\n"
      "\r\n"
      "2,x,01-03-2027,15:04:31,M key\r\n"
      "3,9.0000,01-03-2027,15:04:32,M key\r\n";
  const MarksRead read = ParseMarks(text, kFirstLine, "GM010301.marks");
  ASSERT_EQ(read.marks.size(), 1u);
  EXPECT_EQ(read.problem, "GM010301.marks: line 5 is no mark; the marks from it on are not shown");
  EXPECT_NE(ParseMarks("Date :01-03-2027", kFirstLine, "x.marks").problem.find("no marks file"),
            std::string::npos);
}

// A mark's number is a whole number a mark can have: one beyond an int's range, a fraction
// or a negative is no mark (the first was undefined behaviour before).
TEST(LogMarks, AMarkNumberThatNoMarkHasIsNoMark) {
  for (const char* number : {"3333333333333333333333333333333300", "1.5", "-2", "0"}) {
    SCOPED_TRACE(number);
    const std::string text =
        "Marks of Date :01-03-2027 Time :15:04:26, 730, small\r\n"
        "Mark,Elapsed(s),Date,Time,From\r\n"
        "1,1.2500,01-03-2027,15:04:30,M key\r\n" +
        std::string(number) + ",2.0000,01-03-2027,15:04:31,M key\r\n";
    const MarksRead read = ParseMarks(text, kFirstLine, "GM010301.marks");
    ASSERT_EQ(read.marks.size(), 1u);
    EXPECT_EQ(read.problem,
              "GM010301.marks: line 4 is no mark; the marks from it on are not shown");
  }
}

// Marks go on the first record not before them: the record itself, or the closing record
// that took its place; those past the last record are left over.
TEST(LogMarks, ThePlacerPutsEachMarkOnTheFirstRecordNotBeforeIt) {
  std::vector<LogMark> marks(4);
  marks[0].number = 1, marks[0].elapsed = 0.3;
  marks[1].number = 2, marks[1].elapsed = 0.1;   // out of order in the file
  marks[2].number = 3, marks[2].elapsed = 0.35;  // a closing record at 0.38 replaced 0.35
  marks[3].number = 4, marks[3].elapsed = 9;     // the log's last second was lost
  MarkPlacer placer(marks);
  std::vector<std::vector<int>> at;
  for (const double elapsed : {0.0, 0.1, 0.2, 0.3, 0.38}) {
    std::vector<int> numbers;
    for (const LogMark& m : placer.At(elapsed)) numbers.push_back(m.number);
    at.push_back(numbers);
  }
  EXPECT_EQ(at, (std::vector<std::vector<int>>{{}, {2}, {}, {1}, {3}}));
  ASSERT_EQ(placer.Unplaced().size(), 1u);
  EXPECT_EQ(UnplacedText(placer.Unplaced()),
            "mark 4 (at 9.0000 s) is past the log's last record and not shown");
}

}  // namespace
}  // namespace gmecm::logging
