/*
 * Checks that a folder has one holder at a time, that a refused taker learns the holder's process
 * number, and that the lock ends with a release or with the holder's death. The lock is a file in
 * the folder whose text names the holder while it is held. Two FolderLock objects contend within
 * one process, and a forked child contends with its parent. The last test puts links, a FIFO and a
 * folder under the lock's name and expects a failure that changes nothing.
 */
#include "os/folder_lock.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/qemu_user.hpp"
#include "support/temp_dir.hpp"

namespace gmecm::os {
namespace {

using test::ReadText;

TEST(FolderLock, OneHolderAtATimeAndTheOthersAreToldWho) {
  test::TempDir dir;
  FolderLock first, second;
  ASSERT_EQ(first.Take(dir.path()).state, FolderLockState::kHeld);
  EXPECT_TRUE(first.Held());
  EXPECT_EQ(ReadText(dir / kFolderLockName), std::to_string(getpid()) + "\n");
  EXPECT_EQ(first.Take(dir.path()).state, FolderLockState::kHeld) << "taken again: still held";

  // Each open of the lock file is an instance of its own, in one process too.
  const FolderLockResult refused = second.Take(dir.path());
  EXPECT_EQ(refused.state, FolderLockState::kHeldElsewhere);
  // Both locks live in this process, so the holder named is the process itself.
  EXPECT_EQ(refused.holder, getpid());
  EXPECT_FALSE(second.Held());

  first.Release();
  // The file stays in the folder after the release; its text is emptied.
  EXPECT_EQ(ReadText(dir / kFolderLockName), "") << "nobody is named once it is let go";
  EXPECT_EQ(second.Take(dir.path()).state, FolderLockState::kHeld);
}

// The kernel lets go of a dead holder's lock: nothing is left behind by a crash.
TEST(FolderLock, AHolderThatIsKilledLeavesTheFolderFree) {
  SKIP_UNDER_QEMU_USER(
      "a forked child of the emulated test does not come back from its run (not looked into "
      "further)");
  test::TempDir dir;
  // The child reports through this pipe once it has tried the lock, so the parent does not try too
  // early.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    FolderLock lock;
    const bool held = lock.Take(dir.path()).state == FolderLockState::kHeld;
    [[maybe_unused]] const ssize_t n = write(ready[1], held ? "y" : "n", 1);
    // Keeps the child, and with it the lock, alive until the parent kills it.
    pause();
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  FolderLock lock;
  const FolderLockResult refused = lock.Take(dir.path());
  EXPECT_EQ(refused.state, FolderLockState::kHeldElsewhere);
  EXPECT_EQ(refused.holder, child);
  // SIGKILL cannot be caught, so the child runs no Release and no destructor.
  kill(child, SIGKILL);
  int status = 0;
  // The signal only starts the child's end. Waiting for it makes sure that the process is gone
  // before the lock is tried again.
  waitpid(child, &status, 0);
  EXPECT_EQ(lock.Take(dir.path()).state, FolderLockState::kHeld);
  close(ready[0]);
  close(ready[1]);
}

TEST(FolderLock, SomethingElseUnderTheNameIsLeftAloneAndSaidSo) {
  const struct {
    const char* what;
    std::function<void(const test::TempDir&)> make;
  } cases[] = {
      {"a symbolic link",
       [](const test::TempDir& d) {
         test::WriteBytes(d / "target", {'k', 'e', 'p', 't'});
         std::filesystem::create_symlink(d / "target", d / kFolderLockName);
       }},
      {"a dangling symbolic link",
       [](const test::TempDir& d) {
         std::filesystem::create_symlink(d / "nowhere", d / kFolderLockName);
       }},
      {"a FIFO", [](const test::TempDir& d) { mkfifo((d / kFolderLockName).c_str(), 0644); }},
      {"a folder",
       [](const test::TempDir& d) { std::filesystem::create_directory(d / kFolderLockName); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    c.make(dir);
    FolderLock lock;
    const FolderLockResult result = lock.Take(dir.path());
    EXPECT_EQ(result.state, FolderLockState::kFailed);
    EXPECT_NE(result.problem.find(kFolderLockName), std::string::npos) << result.problem;
    EXPECT_FALSE(lock.Held());
    // Opening the dangling link to create a file would have made its target; the lock must not
    // follow it.
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    // Only the first case makes a target. Its text would be gone if the lock had written its
    // process number through the link.
    if (std::filesystem::exists(dir / "target")) {
      EXPECT_EQ(ReadText(dir / "target"), "kept");
    }
  }
}

}  // namespace
}  // namespace gmecm::os
