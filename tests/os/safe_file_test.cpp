/*
 * Checks that saving and appending do not destroy what is already on disk. KindOfFile tells what a
 * file is from its name and first bytes, CheckSaveName uses such kinds to allow or refuse a name,
 * and OpenForAppend makes a similar choice for text added at the end. FileWriter goes from Open
 * through Write to Commit; until Commit the text is in a temporary copy and the target is as it
 * was. The tests therefore change the folder between those calls, cut writes short, or leave
 * copies of dead processes behind, and then compare the folder's entries and contents.
 */
#include "os/safe_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/file_targets.hpp"
#include "support/qemu_user.hpp"
#include "support/temp_dir.hpp"

namespace gmecm::os {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The first line of a data log, used to show that content can tell a log under a name that says
// something else.
constexpr std::string_view kLogStart = "Date :12-21-2026 Time :09:00:00, 165, small\r\n";

void Write(const fs::path& path, std::string_view text) {
  test::WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A view of the caller's text, not a copy, so the text must outlive its use; the calls here pass
// literals.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(FileKinds, TheDataLogsFirstLineAndThePngSignatureCountBeforeTheName) {
  // A log's first line wins over the name, so DEFAULT.PLT holding one is a data log. Otherwise a
  // known name decides, whatever its letter case and even when the file is empty. An empty file is
  // of the empty kind only when its name says nothing, as with notes.txt.
  const struct {
    const char* name;
    std::string head;
    FileKind kind;
  } cases[] = {
      {"GM010399.csv", "", FileKind::kDataLog},
      {"gm010399.CSV", "anything", FileKind::kDataLog},
      {"run1.csv", std::string(kLogStart), FileKind::kDataLog},
      {"DEFAULT.PLT", std::string(kLogStart), FileKind::kDataLog},  // a log saved as a layout
      {"GM01039.csv", "x", FileKind::kOther},                       // one digit short
      {"default.dat", "\x0c", FileKind::kSettings},
      {"Kleur.Tab", "", FileKind::kColours},
      {"lt1FORM.dat", "1,", FileKind::kFormFile},
      {"passes.csv", "", FileKind::kPassLog},
      {"old-passes.csv", "Save Date/Time,60ft s", FileKind::kPassLog},
      {"race.PLT", " 3 \r\n", FileKind::kPlotLayout},
      {"shot.png", "", FileKind::kPicture},
      {"shot.bin", "\x89PNG\r\n\x1a\n....", FileKind::kPicture},
      {"tidy.csv", "Time,Elapsed (s),", FileKind::kExport},
      {"tidy.csv", "Run,Time,Elapsed (s)", FileKind::kExport},
      {"cells.csv", "Cell,Samples,BLM,INT,", FileKind::kCellTable},
      {"cells.csv", "Bank,RPM,Load,Samples,", FileKind::kCellTable},
      {"tidy.msl", "\"gmecm export of GM010399.csv", FileKind::kExport},
      {"other.msl", "\"MS2Extra comms342h2\"", FileKind::kOther},
      {"gm010399.MARKS", "", FileKind::kMarks},
      {"run1.marks", "Marks of run1.csv", FileKind::kMarks},
      {"lpt1.prn", "\x0f\r\n", FileKind::kScreenPrint},
      {"dump.bin", "\x12\x34", FileKind::kOther},
      {"notes.txt", "", FileKind::kEmpty},
      {"sub/GM010399.csv", "", FileKind::kDataLog},  // the last part of a path is the name
  };
  // The head stands for the whole file here, so its size is passed as the file's length and an
  // empty head means an empty file.
  for (const auto& c : cases)
    EXPECT_EQ(KindOfFile(c.name, c.head, static_cast<std::int64_t>(c.head.size())), c.kind)
        << c.name << " " << c.head;
}

// Where a file of a kind may be saved: nothing there, an empty file or one of its own kind
// (which then needs a yes); everything else is refused in words.
TEST(SafeFile, ANameIsCheckedForWhereItLeadsAndWhatItHolds) {
  // Links in the cases lead to this second folder, which shows whether anything was reached
  // through them.
  TempDir outside;
  Write(outside / "kept.plt", " 1 \r\n 64 \r\n");
  // An empty file may be used, but it does not count as existing, as there is nothing in it to
  // lose. An empty DEFAULT.DAT is refused all the same, because the name alone makes it the
  // settings file. Names that climb out with ".." are refused, while an absolute path is taken as
  // the user's own choice of place.
  const struct {
    const char* what;
    std::string name;
    std::function<void(const fs::path& dir)> make;
    bool ok;
    bool exists;
    const char* words;  // in the refusal
  } cases[] = {
      {"a free name", "new.plt", {}, true, false, ""},
      {"a layout", "old.plt", [](const fs::path& d) { Write(d / "old.plt", " 1 \r\n 64 \r\n"); },
       true, true, ""},
      {"an empty file", "empty.txt", [](const fs::path& d) { Write(d / "empty.txt", ""); }, true,
       false, ""},
      {"a log under a layout's name", "run.plt",
       [](const fs::path& d) { Write(d / "run.plt", kLogStart); }, false, false, "a data log"},
      {"the settings", "DEFAULT.DAT", [](const fs::path& d) { Write(d / "DEFAULT.DAT", "\x0c"); },
       false, false, "the settings file"},
      {"an empty DEFAULT.DAT", "DEFAULT.DAT",
       [](const fs::path& d) { Write(d / "DEFAULT.DAT", ""); }, false, false, "the settings file"},
      {"a symbolic link", "link.plt",
       [&](const fs::path& d) { fs::create_symlink(outside / "kept.plt", d / "link.plt"); }, false,
       false, "symbolic link"},
      {"a link that leads nowhere", "gone.plt",
       [&](const fs::path& d) { fs::create_symlink(outside / "none.plt", d / "gone.plt"); }, false,
       false, "symbolic link"},
      {"a folder", "sub.plt", [](const fs::path& d) { fs::create_directory(d / "sub.plt"); }, false,
       false, "a folder"},
      {"a named pipe", "pipe.plt",
       [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "pipe.plt").c_str(), 0644), 0); }, false,
       false, "a named pipe"},
      {"a name out of the folder", "../up.plt", {}, false, false, "leads out of the folder"},
      {"a deeper name out", "sub/../../up.plt",
       [](const fs::path& d) { fs::create_directory(d / "sub"); }, false, false,
       "leads out of the folder"},
      {"a folder that is a link", "away/x.plt",
       [&](const fs::path& d) { fs::create_directory_symlink(outside.path(), d / "away"); }, false,
       false, "the folder away is a symbolic link"},
      {"a real subfolder", "sub/x.plt", [](const fs::path& d) { fs::create_directory(d / "sub"); },
       true, false, ""},
      {"an absolute path", (outside / "abs.plt").string(), {}, true, false, ""},
      {"no name", "", {}, false, false, "names no file"},
      {"a folder's name", "sub/", [](const fs::path& d) { fs::create_directory(d / "sub"); }, false,
       false, "names no file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Cases that need nothing on disk leave this function empty, and calling an empty
    // std::function throws.
    if (c.make) c.make(dir.path());
    const SaveCheck check = CheckSaveName(dir.path(), c.name, FileKind::kPlotLayout);
    EXPECT_EQ(check.result.ok, c.ok) << check.result.message;
    EXPECT_EQ(check.exists, c.exists);
    if (!c.ok) {
      EXPECT_NE(check.result.message.find(c.words), std::string::npos) << check.result.message;
      // A refusal is reported as access denied whatever its reason; the words tell the reasons
      // apart.
      EXPECT_EQ(check.result.kind, FileErrorKind::kAccessDenied) << check.result.message;
    }
  }
  // Checked after all the cases: the file behind the link is unchanged, and the link that led
  // nowhere did not get a target.
  EXPECT_EQ(test::ReadText(outside / "kept.plt"), " 1 \r\n 64 \r\n");
  EXPECT_FALSE(fs::exists(outside / "none.plt"));
}

TEST(SafeFile, ADeviceNodeIsRefusedWithoutBeingOpened) {
  TempDir dir;
  // Making a device node usually needs special rights. A reason in place of an empty string means
  // it could not be made, and the test is skipped.
  if (const std::string why = test::MakeDeviceNode(dir / "GM010399.csv"); !why.empty())
    GTEST_SKIP() << why;
  const test::PathState before = test::StateOf(dir / "GM010399.csv");
  // By its name alone this would be a data log. The refusal must speak of the device, so the type
  // of the entry counts before its name.
  const SaveCheck check = CheckSaveName(dir.path(), "GM010399.csv", FileKind::kExport);
  EXPECT_FALSE(check.result.ok);
  EXPECT_NE(check.result.message.find("a device"), std::string::npos) << check.result.message;
  const AppendTarget append = OpenForAppend(dir / "GM010399.csv", FileKind::kScreenPrint);
  EXPECT_FALSE(append.result.ok);
  EXPECT_NE(append.result.message.find("a device"), std::string::npos) << append.result.message;
  // The writer refuses the device by itself too, for callers that did not check the name first.
  EXPECT_EQ(WriteFileAtomically(dir / "GM010399.csv", Bytes("x")).error_number, EINVAL);
  EXPECT_EQ(test::StateOf(dir / "GM010399.csv"), before);
}

// What takes the name between the start of a write and its end is never written over or
// through: a file made meanwhile stays (a new file is put in place only while the name is
// free), and so does a link put in place of the file being replaced. No temporary is left.
TEST(SafeFile, ANameTakenWhileTheFileIsWrittenStaysAsItIs) {
  TempDir dir, outside;
  {
    FileWriter writer;
    ASSERT_TRUE(writer.Open(dir / "new.png", Replace::kNo).ok);
    ASSERT_TRUE(writer.Write("picture").ok);
    // The name was free at Open and is taken before Commit, so a check made only at the start
    // would miss this file.
    Write(dir / "new.png", "someone else's");
    const FileResult r = writer.Commit();
    EXPECT_FALSE(r.ok);
    // EEXIST shows that the last step itself fails on a taken name instead of replacing what is
    // there.
    EXPECT_EQ(r.error_number, EEXIST) << r.message;
    EXPECT_EQ(test::ReadText(dir / "new.png"), "someone else's");
  }
  {
    Write(dir / "old.plt", " 1 \r\n");
    Write(outside / "target", "outside");
    FileWriter writer;
    ASSERT_TRUE(writer.Open(dir / "old.plt", Replace::kYes).ok);
    ASSERT_TRUE(writer.Write(" 2 \r\n").ok);
    // Permission to replace was given for the regular file that stood here at Open. It does not
    // extend to the link that now has its name.
    fs::remove(dir / "old.plt");
    fs::create_symlink(outside / "target", dir / "old.plt");
    const FileResult r = writer.Commit();
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("symbolic link"), std::string::npos) << r.message;
    // Neither the link nor the file it leads to may change: a plain rename would replace the
    // first, and writing through it the second.
    EXPECT_TRUE(fs::is_symlink(dir / "old.plt"));
    EXPECT_EQ(test::ReadText(outside / "target"), "outside");
  }
  {
    // Left without Commit (a failure, an exception): what was there stays.
    FileWriter writer;
    ASSERT_TRUE(writer.Open(dir / "new.png", Replace::kYes).ok);
    ASSERT_TRUE(writer.Write("half").ok);
  }
  EXPECT_EQ(test::ReadText(dir / "new.png"), "someone else's");
  // The three writers have been destroyed by now, so a temporary copy that one of them left would
  // be listed here.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"new.png", "old.plt"}));
}

// A run killed while it wrote a file (SIGKILL, a power cut) leaves its temporary copy
// beside it. The next writer of that file removes such copies of processes that are gone,
// and nothing else: a live writer's copy, other names, a link under the copy's name.
TEST(SafeFile, ACopyLeftByAWriterThatIsGoneIsRemovedByTheNextWriter) {
  SKIP_UNDER_QEMU_USER(
      "a forked child of the emulated test does not come back from its run (not looked into "
      "further)");
  TempDir dir;
  // This child ends at once, which gives a process number that was real and is no longer in use.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  // Until it is waited for, an ended child still exists as a zombie and could pass for a living
  // writer.
  waitpid(gone, nullptr, 0);
  // This child waits through the whole write, so the copy that carries its number belongs to a
  // living process.
  const pid_t alive = fork();
  if (alive == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(alive, 0);
  // A copy is named by a dot, the target's name, the writer's process number, a further number and
  // ".tmp". The cleaning has to match these parts, not just the beginning and the end.
  const std::string left = ".dump.bin." + std::to_string(gone) + ".0.tmp";
  const std::string left_link = ".dump.bin." + std::to_string(gone) + ".1.tmp";
  const std::string live = ".dump.bin." + std::to_string(alive) + ".0.tmp";
  Write(dir / "dump.bin", "old dump");
  Write(dir / left, std::string(4096, 'x'));
  Write(dir / live, "being written");
  // Built like a copy, but for another target, so a writer of dump.bin must leave it.
  Write(dir / ".other.bin.1.0.tmp", "another file's");
  // Starts and ends like a copy of dump.bin, but has "notes" where the process number belongs.
  Write(dir / ".dump.bin.notes.tmp", "not a copy");
  Write(dir / "target", "kept");
  // The number is that of the dead process, yet the entry is a link and not a file that a writer
  // left, so it stays.
  fs::create_symlink(dir / "target", dir / left_link);
  // This one write both replaces dump.bin and clears away the old copy.
  EXPECT_TRUE(WriteFileAtomically(dir / "dump.bin", Bytes("new dump")).ok);
  // The living child is ended only after the write, since its copy is spared just as long as it
  // runs.
  kill(alive, SIGKILL);
  waitpid(alive, nullptr, 0);
  EXPECT_EQ(test::ReadText(dir / "dump.bin"), "new dump");
  std::vector<std::string> kept = {
      ".dump.bin.notes.tmp", ".other.bin.1.0.tmp", left_link, live, "dump.bin", "target"};
  // The process numbers differ from run to run and so does the order of the names that contain
  // them, so the list is sorted here to match Entries.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(dir.Entries(), kept);
}

TEST(SafeFile, AWriteTheDiskRefusesIsTakenBackWhole) {
  TempDir dir;
  FileWriter writer;
  ASSERT_TRUE(writer.Open(dir / "dump.bin", Replace::kNo).ok);
  ASSERT_TRUE(writer.Write(std::string(1000, 'a')).ok);
  {
    // The file already has 1000 bytes, so only 500 of the next 1000 fit under the limit. A write
    // that stops part of the way must not leave those 500 in the copy.
    test::FileSizeLimit limit(1500);
    EXPECT_EQ(writer.Write(std::string(1000, 'b')).error_number, EFBIG);
  }
  EXPECT_EQ(writer.Length(), 1000);
  // The writer is still usable after the refusal, and this byte goes directly after the first
  // 1000.
  ASSERT_TRUE(writer.Write("c").ok);
  ASSERT_TRUE(writer.Commit().ok);
  // 1001 bytes and no "b" among them: the refused piece left no part behind, and no gap.
  EXPECT_EQ(test::ReadText(dir / "dump.bin"), std::string(1000, 'a') + "c");
}

// Appending takes nothing away: a new file, one of the kind, an empty one and one the
// program did not write take the text; the program's other kinds, links and pipes do not,
// and a pipe is never waited for.
TEST(SafeFile, AppendingGoesOnlyToARegularFileThatItsTextCannotBreak) {
  TempDir dir, outside;
  Write(outside / "target", "outside");
  Write(dir / "print.prn", "\x0f\r\nearlier print\r\n");
  // The name and the text match none of the program's own kinds, so adding to the file is allowed.
  Write(dir / "notes.txt", "mine\n");
  Write(dir / "empty.prn", "");
  Write(dir / "run.csv", kLogStart);
  Write(dir / "KLEUR.TAB", "\x03");
  fs::create_symlink(outside / "target", dir / "link.prn");
  // Nobody reads from this pipe, so an ordinary open for writing would block the test here.
  ASSERT_EQ(::mkfifo((dir / "pipe.prn").c_str(), 0644), 0);
  const struct {
    const char* name;
    bool ok;
  } cases[] = {{"fresh.prn", true}, {"print.prn", true},  {"notes.txt", true}, {"empty.prn", true},
               {"run.csv", false},  {"KLEUR.TAB", false}, {"link.prn", false}, {"pipe.prn", false}};
  for (const auto& c : cases) {
    // Taken before the open, to show afterwards that a refusal left the entry as it was.
    const test::PathState before = test::StateOf(dir / c.name);
    const AppendTarget target = OpenForAppend(dir / c.name, FileKind::kScreenPrint);
    EXPECT_EQ(target.result.ok, c.ok) << c.name << ": " << target.result.message;
    // Only the name that was free is reported as created; the empty file was there before and does
    // not count as new.
    EXPECT_EQ(target.created, std::string(c.name) == "fresh.prn") << c.name;
    // The open descriptor passes to the caller, who has to close it. The check is needed because
    // refused targets come through here as well.
    if (target.fd >= 0) ::close(target.fd);
    if (!c.ok) {
      EXPECT_EQ(test::StateOf(dir / c.name), before) << c.name;
    }
  }
  // The refused link must not have let any text through to the file outside the folder.
  EXPECT_EQ(test::ReadText(outside / "target"), "outside");
}

}  // namespace
}  // namespace gmecm::os
