/*
 * Checks reading, atomic replacement and creation of files against a real file system, including
 * the errors it gives. The failure tests are tables: a case's setup prepares a fresh temporary
 * folder and returns the path to try, and the loop then compares the error and looks for the path
 * in the message. Writes are judged by what remains in the folder as well as by their result, so a
 * temporary copy left behind fails the test just as wrong content does.
 */
#include "os/files.hpp"
#include "os/safe_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "support/temp_dir.hpp"

namespace gmecm::os {
namespace {

namespace fs = std::filesystem;
using gmecm::test::ReadBytes;
using gmecm::test::TempDir;
using gmecm::test::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

TEST(Files, ReadTellsAMissingFileFromOtherFailures) {
  struct Case {
    const char* name;
    std::function<fs::path(const TempDir&)> setup;
    FileErrorKind kind;
    int error_number;
  };
  // A missing parent folder counts as not found, like a missing file. A parent that is a plain
  // file gives ENOTDIR and is some other failure, so a caller that treats "not found" as "start
  // afresh" is not misled by it.
  const Case cases[] = {
      {"missing file", [](const TempDir& d) { return d / "none"; }, FileErrorKind::kNotFound,
       ENOENT},
      {"missing folder", [](const TempDir& d) { return d / "none" / "f"; },
       FileErrorKind::kNotFound, ENOENT},
      {"a folder",
       [](const TempDir& d) {
         fs::create_directory(d / "sub");
         return d / "sub";
       },
       FileErrorKind::kOther, EISDIR},
      {"parent is a file",
       [](const TempDir& d) {
         WriteBytes(d / "plain", {1});
         return d / "plain" / "f";
       },
       FileErrorKind::kOther, ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, so that what one setup makes cannot change the next case.
    TempDir dir;
    const fs::path path = c.setup(dir);
    const FileBytes got = ReadFileBytes(path);
    EXPECT_FALSE(got.result.ok);
    EXPECT_EQ(got.result.kind, c.kind);
    EXPECT_EQ(got.result.error_number, c.error_number);
    EXPECT_NE(got.result.message.find(path.string()), std::string::npos) << got.result.message;
    EXPECT_TRUE(got.bytes.empty());
  }
}

TEST(Files, ReadRefusesPipesDevicesAndFilesBeyondTheLimitWithoutWaiting) {
  struct Case {
    const char* name;
    std::function<fs::path(const TempDir&)> setup;
    std::size_t limit;
    const char* words;
  };
  const Case cases[] = {
      // A pipe nobody writes to: a blocking open would wait for ever.
      {"a named pipe",
       [](const TempDir& d) {
         // EXPECT and not ASSERT: a failed ASSERT returns without a value, which does not compile
         // in a lambda that returns a path.
         EXPECT_EQ(::mkfifo((d / "DEFAULT.DAT").c_str(), 0644), 0);
         return d / "DEFAULT.DAT";
       },
       kMaxFileBytes, "it is a named pipe, not a file"},
      // A link to an endless device: reading it to its end would fill the memory.
      {"a link to /dev/zero",
       [](const TempDir& d) {
         // The link is followed and the refusal speaks of what it leads to, a device.
         fs::create_symlink("/dev/zero", d / "KLEUR.TAB");
         return d / "KLEUR.TAB";
       },
       kMaxFileBytes, "it is a device, not a file"},
      {"a device", [](const TempDir&) { return fs::path("/dev/null"); }, kMaxFileBytes,
       "it is a device, not a file"},
      {"larger than the limit",
       [](const TempDir& d) {
         // One byte more than the limit of 100; the same file with exactly 100 bytes is read after
         // the loop.
         WriteBytes(d / "big", Bytes(101, 7));
         return d / "big";
       },
       100, "it is larger than 100 bytes"},
      {"larger than the general limit",
       [](const TempDir& d) {
         WriteBytes(d / "huge", {});
         // Setting the length is enough for this case, so the test need not write that much data.
         fs::resize_file(d / "huge", kMaxFileBytes + 1);
         return d / "huge";
       },
       kMaxFileBytes, "bytes, too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path path = c.setup(dir);
    const FileBytes got = ReadFileBytes(path, c.limit);
    EXPECT_FALSE(got.result.ok);
    EXPECT_EQ(got.result.kind, FileErrorKind::kOther);
    EXPECT_NE(got.result.message.find(path.string()), std::string::npos) << got.result.message;
    EXPECT_NE(got.result.message.find(c.words), std::string::npos) << got.result.message;
    EXPECT_TRUE(got.bytes.empty());
  }
  // Exactly the limit is read.
  TempDir dir;
  WriteBytes(dir / "f", Bytes(100, 7));
  EXPECT_EQ(ReadFileBytes(dir / "f", 100).bytes, Bytes(100, 7));
  // A pipe in the way of a new empty file is left alone, without waiting either.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  // Something is already there under the name, so there is nothing to create and the call
  // succeeds.
  EXPECT_TRUE(CreateEmptyFile(dir / "pipe").ok);
}

TEST(Files, ReadGivesEveryByteOfALargeFile) {
  TempDir dir;
  Bytes data(100'000);
  // The term i * 7 alone repeats after 256 bytes, so a block of such a size lost or read twice
  // would not show. Adding i / 251 shifts the pattern as it goes: bytes 4096 apart differ by 16 or
  // 17.
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  WriteBytes(dir / "big", data);
  const FileBytes got = ReadFileBytes(dir / "big");
  ASSERT_TRUE(got.result.ok) << got.result.message;
  EXPECT_EQ(got.bytes, data);
}

TEST(Files, AtomicWriteReplacesContentKeepsModeAndLeavesNoTemporary) {
  TempDir dir;
  // The old content is much longer than the new 3 bytes, so any of it left behind them would show.
  WriteBytes(dir / "f", Bytes(5000, 0xAA));
  // A replaced file would otherwise take the mode of the new copy, so the writer has to carry the
  // old mode over. Group read without read for others makes a lost mode likely to show.
  fs::permissions(dir / "f",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const Bytes next = {1, 2, 3};
  const FileResult r = WriteFileAtomically(dir / "f", next);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(ReadBytes(dir / "f"), next);
  EXPECT_EQ(fs::status(dir / "f").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"f"});
}

TEST(Files, AtomicWriteToABareNameUsesTheCurrentFolder) {
  TempDir dir;
  const fs::path old_cwd = fs::current_path();
  // A bare name has no folder part, and the temporary copy must still be made in the folder of the
  // target. The current folder belongs to the whole process, so it is put back before any check
  // can leave the test.
  fs::current_path(dir.path());
  const FileResult r = WriteFileAtomically("plain.bin", Bytes{9, 8});
  fs::current_path(old_cwd);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(ReadBytes(dir / "plain.bin"), (Bytes{9, 8}));
}

TEST(Files, FailedAtomicWriteLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* name;
    std::function<fs::path(const TempDir&)> setup;  // returns the target
    Bytes bytes;
    int error_number;
  };
  // The cases fail at different stages: before a copy can be made, at the rename, and in the
  // middle of writing.
  const Case cases[] = {
      {"parent is a file",
       [](const TempDir& d) {
         WriteBytes(d / "plain", {1, 2});
         return d / "plain" / "f";
       },
       {7},
       ENOTDIR},
      {"target is a folder",  // fails only at the rename, after the new copy was written
       [](const TempDir& d) {
         fs::create_directory(d / "f");
         WriteBytes(d / "f" / "inner", {3});
         return d / "f";
       },
       {7},
       EISDIR},
      {"file too large",  // fails while writing the new copy
       [](const TempDir& d) {
         WriteBytes(d / "f", Bytes(10, 0x55));
         return d / "f";
       },
       Bytes(64 * 1024, 0x11), EFBIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = c.setup(dir);
    const std::vector<std::string> entries_before = dir.Entries();
    // Kept for the one case whose target is a regular file; the other two have no old bytes to
    // compare.
    const Bytes old = fs::is_regular_file(target) ? ReadBytes(target) : Bytes{};
    FileResult r;
    {
      // The 64 KiB of the last case go over this limit of 16 KiB and give EFBIG, while the single
      // bytes of the others stay under it. The block ends the limit before the checks run.
      gmecm::test::FileSizeLimit limit(16 * 1024);
      r = WriteFileAtomically(target, c.bytes);
    }
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error_number, c.error_number);
    EXPECT_NE(r.message.find(target.string()), std::string::npos) << r.message;
    // The same names as before the write mean that the temporary copy was removed on each of these
    // ways out.
    EXPECT_EQ(dir.Entries(), entries_before);
    if (fs::is_regular_file(target)) {
      EXPECT_EQ(ReadBytes(target), old);
    }
  }
}

TEST(Files, CreateEmptyFileLeavesAnExistingFileAlone) {
  TempDir dir;
  WriteBytes(dir / "kept", {4, 5, 6});
  // An existing file is a success, not an error, and its three bytes must still be there
  // afterwards.
  ASSERT_TRUE(CreateEmptyFile(dir / "kept").ok);
  ASSERT_TRUE(CreateEmptyFile(dir / "new").ok);
  EXPECT_EQ(ReadBytes(dir / "kept"), (Bytes{4, 5, 6}));
  EXPECT_TRUE(FileExists(dir / "new"));
  EXPECT_EQ(FileLength(dir / "new").length, 0);
  EXPECT_EQ(FileLength(dir / "kept").length, 3);
  EXPECT_FALSE(FileExists(dir / "none"));
  // A missing file is told by the result; a length of 0 belongs to a file that exists and is
  // empty.
  EXPECT_TRUE(FileLength(dir / "none").result.NotFound());
  // The parent folder is not made on the way, so a file in a missing folder fails.
  EXPECT_FALSE(CreateEmptyFile(dir / "none" / "f").ok);
}

}  // namespace
}  // namespace gmecm::os
