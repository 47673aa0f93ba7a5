/*
 * Checks SendToPrinter with its kinds of destination: a device path, "file:" with a path, and
 * "cups" with or without a queue. An empty result means success and any other is a message for the
 * user, so the tests compare with "" or look for telling words. Files and named pipes in a
 * temporary folder act as the printers, and a shell script named lp, found through PATH, acts as
 * CUPS. FakeLp changes PATH for the whole process and puts it back after each test.
 */
#include "peripherals/printer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/qemu_user.hpp"
#include "support/temp_dir.hpp"

namespace gmecm::peripherals {
namespace {

using gmecm::test::TempDir;

// Builds the string from the byte range, not from a C string, so the zero byte in AllBytes does
// not cut it short.
std::string ReadText(const std::filesystem::path& path) {
  const auto bytes = test::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A job with every byte value, control characters included.
std::string AllBytes() {
  std::string job;
  // The counter is an int because a char could not reach 256 to end the loop.
  for (int b = 0; b < 256; ++b) job.push_back(static_cast<char>(b));
  return job;
}

TEST(Printer, FileDestinationAppendsTheJobsByteForByte) {
  TempDir dir;
  const std::string destination = "file:" + (dir / "print.txt").string();
  ASSERT_EQ(SendToPrinter(destination, AllBytes()), "");
  // A second job to the same file shows that it is added at the end and does not replace the
  // first.
  ASSERT_EQ(SendToPrinter(destination, "\x0C\r\n"), "");
  EXPECT_EQ(ReadText(dir / "print.txt"), AllBytes() + "\x0C\r\n");
}

TEST(Printer, UnreachablePrintersAreReportedInWords) {
  TempDir dir;
  const std::string fifo = (dir / "lp0").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string destination;
    std::string says;
  } cases[] = {
      {(dir / "usb" / "lp9").string(), "There is no printer at"},
      {fifo, "not connected or switched off"},  // nobody reads the fifo
      {"file:" + (dir / "no-such-folder" / "p.txt").string(), "cannot be opened"},
      {"", "No printer"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(SendToPrinter(c.destination, "page\r\n").find(c.says), std::string::npos)
        << c.destination;
  }
}

TEST(Printer, DevicePrinterThatTakesNothingIsGivenUp) {
  TempDir dir;
  const std::string fifo = (dir / "lp0").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader that never reads: the fifo fills and stays full, like a jammed printer.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // O_NONBLOCK lets the open return at once although no writer has the pipe yet; a plain read-only
  // open would wait here for one.
  ASSERT_GE(reader, 0);
  // 1 << 20 is 1 MiB, far more than a pipe holds by default on Linux (64 KiB), so the job cannot
  // fit and the sender must give up.
  const std::string error = SendToPrinter(fifo, std::string(1 << 20, 'x'), 50);
  ::close(reader);
  EXPECT_NE(error.find("took nothing"), std::string::npos) << error;
}

// A file: destination is a file the program saves: a named pipe there is refused at once,
// in words, without waiting (a queue's pipe is named as a device, without "file:"), and so
// are a symbolic link and the program's other kinds of file, which stay as they were.
TEST(Printer, FileDestinationIsARegularFileOfNoOtherKind) {
  TempDir dir;
  const std::string fifo = (dir / "queue").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // With a reader present, opening the pipe for writing would succeed, so the refusal has to come
  // from the kind of file.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(SendToPrinter("file:" + fifo, "page\r\n", 50),
            "The print file " + fifo + " cannot be opened: it is a named pipe, not a file.");
  char byte = 0;
  // On a non-blocking pipe 0 means no data and no writer; a byte that had been sent would give 1.
  EXPECT_EQ(::read(reader, &byte, 1), 0) << "nothing reached the pipe";
  ::close(reader);

  const std::string log = "Date :12-21-2026 Time :09:00:00, 165, small\r\nElapsed(s)\r\n";
  test::WriteBytes(dir / "run.csv", std::vector<std::uint8_t>(log.begin(), log.end()));
  EXPECT_NE(SendToPrinter("file:" + (dir / "run.csv").string(), "page\r\n").find("a data log"),
            std::string::npos);
  EXPECT_EQ(ReadText(dir / "run.csv"), log);
  std::filesystem::create_symlink(dir / "run.csv", dir / "link.prn");
  // The link leads to the data log, yet the message must name the link: it is refused for what it
  // is, not for its target.
  EXPECT_NE(SendToPrinter("file:" + (dir / "link.prn").string(), "page\r\n").find("symbolic link"),
            std::string::npos);
  EXPECT_EQ(ReadText(dir / "run.csv"), log);
}

// A stand-in for CUPS' lp on PATH that records its arguments and input.
class FakeLp : public ::testing::Test {
 protected:
  void SetUp() override {
    // PATH is copied into a string, as the pointer from getenv may not survive the setenv that
    // follows. The new PATH is the temporary folder alone, so a real lp on the machine cannot be
    // run by mistake.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", dir_.path().c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", old_path_.c_str(), 1); }

  void Install(const std::string& body) {
    const auto lp = dir_ / "lp";
    // The script inherits the narrowed PATH, so it sets its own to find cat. D tells the body
    // where to leave its records. The stream is a temporary that closes at the end of the
    // statement, so the script is complete before it is made executable and run.
    std::ofstream(lp) << "#!/bin/sh\nPATH=/usr/bin:/bin\nD='" << dir_.path().string() << "'\n"
                      << body;
    std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
  }

  TempDir dir_;
  std::string old_path_;
};

TEST_F(FakeLp, CupsPipesTheJobToLpWithTheQueue) {
  // Writes one argument per line, so the check sees where each begins and ends, and copies the job
  // from standard input.
  Install("printf '%s\\n' \"$@\" > \"$D/args\"\ncat > \"$D/job\"\necho 'request id is x-1' \n");
  ASSERT_EQ(SendToPrinter("cups:Epson_LX", AllBytes()), "");
  EXPECT_EQ(ReadText(dir_ / "args"), "-s\n-d\nEpson_LX\n");
  EXPECT_EQ(ReadText(dir_ / "job"), AllBytes());

  ASSERT_EQ(SendToPrinter("cups", "page"), "");
  EXPECT_EQ(ReadText(dir_ / "args"), "-s\n") << "the default queue takes no -d";
}

TEST_F(FakeLp, LpFailureIsReportedWithWhatLpSaid) {
  // Reads the whole job before failing, so the error comes from the exit status and not from a
  // pipe broken halfway.
  Install("cat > /dev/null\necho 'lp: The printer or class does not exist.' >&2\nexit 1\n");
  const std::string error = SendToPrinter("cups:nowhere", "page");
  EXPECT_NE(error.find("The printer or class does not exist."), std::string::npos) << error;
  EXPECT_NE(error.find("nowhere"), std::string::npos) << error;
}

// Install is not called, so the one folder on PATH holds no lp.
TEST_F(FakeLp, MissingLpIsReported) {
  SKIP_UNDER_QEMU_USER(
      "posix_spawn of a program that is not there succeeds there (the exec fails after the fork)");
  const std::string error = SendToPrinter("cups", "page");
  EXPECT_NE(error.find("cannot be started"), std::string::npos) << error;
}

}  // namespace
}  // namespace gmecm::peripherals
