// `gmecm doctor`, the real binary against each thing that can stand between it and the
// ECM's data: one line a check, in order, the failing one saying what to do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/emulator.hpp"
#include "support/silent_line.hpp"
#include "support/temp_dir.hpp"
#include "support/test_label.hpp"

namespace gmecm {
namespace {

// Runs the gmecm binary's doctor command as a child process and checks its exit status and
// standard output line by line. RunGmecm forks, reads the child's output through a pipe and
// returns an Outcome, which Dump turns into text for failure messages. Both tests walk a table of
// cases: each case sets up an emulator, a silent line or a missing device, passes its path as
// --com1 and compares the result. The device must exist before the run and outlive it.
struct Outcome {
  // Stays -1 when the pipe or fork fails or the child dies from a signal, so it matches no status
  // the tests expect.
  int status = -1;
  std::vector<std::string> lines;  // its standard output
};

// Runs gmecm with `args` in `dir`, stdout read back; stdin is /dev/null.
Outcome RunGmecm(const std::vector<std::string>& args, const std::string& dir) {
  test::RequireLabel("runs gmecm doctor", {"e2e", "terminal"});
  int pipe_fds[2];
  // With O_CLOEXEC both pipe ends close in the child at execv; the copy dup2 puts on descriptor 1
  // does not carry the flag and stays open as its output.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(pipe_fds[1], 1);
    // _exit ends the child without flushing stdio buffers or running exit handlers copied from the
    // test process. 126 tells a failed chdir from 127, a failed execv.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // The pointers borrow from `args`, which lives until execv copies them; execv needs the null
    // pointer at the end.
    std::vector<char*> argv = {const_cast<char*>(GMECM_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent has to drop its own write end, or read would never report end of file and the loop
  // below would hang.
  close(pipe_fds[1]);
  std::string text;
  char buffer[4096];
  // Reads to the end before waitpid: a child with more output than the pipe holds would otherwise
  // block while the parent waits for it.
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  Outcome outcome;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) outcome.lines.push_back(line);
  return outcome;
}

using test::SilentLine;

std::string Dump(const Outcome& o) {
  std::string text = "exit " + std::to_string(o.status) + "\n";
  for (const std::string& line : o.lines) text += line + "\n";
  return text;
}

TEST(DoctorEndToEnd, EachFaultOnTheWayToTheEcmGetsTheLineThatSaysWhatToDo) {
  NEED_EMULATOR();
  struct Case {
    const char* name;
    // Empty means no emulator: the name "a silent line" then picks a SilentLine, and another name
    // leaves the path of a missing device.
    std::vector<std::string> emulator;  // none: see `line`
    const char* ecm;                    // the type asked for
    std::string last;                   // the last line, whole or its start
    int status;
  };
  const std::string ok_start = "ok    device: COM1 is ";
  const Case cases[] = {
      {"no device",
       {},
       "730",
       "FAIL  device: COM1: there is no device {dir}/ttyNONE: is the adapter plugged in?",
       1},
      {"a silent line",
       {},
       "730",
       "FAIL  echo: nothing comes back: wrong port, or the adapter is not wired to ALDL pin M "
       "(ECM 730, '93 LT1) or E (ECM 165), with ground on pin A",
       1},
      {"an echo-only adapter",
       {"--ecm", "730", "--silent"},
       "730",
       "FAIL  answer: echo but no answer: turn the ignition on; an ECM 165 needs the 10k "
       "resistor across ALDL pins A and B",
       1},
      {"a 160-baud 165",
       {"--ecm", "165", "--160-baud"},
       "165",
       "FAIL  answer: The ECM talks at 160 baud: fit the 10k resistor across ALDL pins A and B",
       1},
      {"a chatty LT1", {"--ecm", "lt1", "--chatter", "10"}, "lt1", "ok    packs: ", 0},
      {"a good 730", {"--ecm", "730"}, "730", "ok    packs: ", 0},
      {"a 730 asked as a 165", {"--ecm", "730"}, "165", "ok    packs: ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    // Declared outside the branches so that whichever is made stays alive until the case ends.
    std::optional<test::Emulator> ecm;
    std::optional<SilentLine> silent;
    std::string device = dir.path().string() + "/ttyNONE";
    if (!c.emulator.empty()) {
      ecm.emplace(c.emulator);
      device = ecm->path();
    } else if (std::string(c.name) == "a silent line") {
      silent.emplace();
      device = silent->path();
    }
    const Outcome o =
        RunGmecm({"doctor", "--com1", device, "--ecm", c.ecm, "--seconds", "1"}, dir.path());
    EXPECT_EQ(o.status, c.status) << Dump(o);
    // An assertion, because back() below is undefined on an empty vector; it ends the whole test,
    // not just this case.
    ASSERT_FALSE(o.lines.empty()) << Dump(o);
    std::string last = c.last;
    // The temporary folder's path is known only at run time, so the five characters "{dir}" are
    // swapped for it here.
    if (const std::size_t at = last.find("{dir}"); at != std::string::npos)
      last.replace(at, 5, dir.path().string());
    EXPECT_TRUE(o.lines.back().starts_with(last)) << Dump(o);
    // The checks in their order, as far as they went.
    const char* order[] = {"device", "rate", "latency", "echo", "answer", "chatter", "packs"};
    // The check's name starts at column 6 and ends before the colon: in "ok    packs: " the colon
    // is at 11, so substr(6, 5) gives "packs". A run that stops at a failure has fewer lines,
    // hence the double bound.
    for (std::size_t i = 0; i < o.lines.size() && i < std::size(order); ++i)
      EXPECT_EQ(o.lines[i].substr(6, o.lines[i].find(':') - 6), order[i]) << Dump(o);
    // Exit status 0 requires a line from all seven checks.
    if (c.status == 0) {
      EXPECT_EQ(o.lines.size(), std::size(order)) << Dump(o);
    }
  }
}

// Chatter changes the verdict: a 730 asked as a 165 is named outright with --chatter 20, but
// without it the line says 730 or '93 LT1.
TEST(DoctorEndToEnd, WhatTheLineShowsIsSaid) {
  NEED_EMULATOR();
  struct Case {
    const char* name;
    std::vector<std::string> emulator;
    const char* ecm;
    std::string line;  // a line of the output, whole
  };
  const Case cases[] = {
      {"the LT1's body modules",
       {"--ecm", "lt1", "--chatter", "10"},
       "lt1",
       "ok    chatter: the body modules talk on the line: mode 8 keeps the line quiet while the "
       "program reads"},
      {"the Corvette's CCM",
       {"--ecm", "730", "--chatter", "20"},
       "730",
       "ok    chatter: the Corvette's CCM talks on the line: mode 8 keeps the line quiet while "
       "the program reads"},
      {"a 730 asked as a 165",
       {"--ecm", "730", "--chatter", "20"},
       "165",
       "note  answer: An ECM 730 answers (PROM ID 4660), not the ECM 165 of the settings: "
       "choose ECM 730 in the settings, or log with --ecm auto"},
      {"a quiet F4 line asked as a 165",
       {"--ecm", "730"},
       "165",
       "note  answer: An ECM 730 or a '93 LT1 answers (PROM ID 4660), not the ECM 165 of the "
       "settings; the line does not tell which: choose the one of the car in the settings"},
      {"a 165 asked as an LT1",
       {"--ecm", "165"},
       "lt1",
       "note  answer: An ECM 165 answers (PROM ID 4660), not the '93 LT1 of the settings: "
       "choose ECM 165 in the settings, or log with --ecm auto"},
      {"an LT1 asked as a 730",
       {"--ecm", "lt1", "--chatter", "10"},
       "730",
       "note  answer: The ECM answers as the ECM 730 of the settings, but the line shows a '93 "
       "LT1 car (the body modules talk on the line): choose '93 LT1 in the settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::Emulator ecm(c.emulator);
    const Outcome o =
        RunGmecm({"doctor", "--com1", ecm.path(), "--ecm", c.ecm, "--seconds", "1"}, dir.path());
    // A "note" line about the wrong ECM type still leaves the exit status 0.
    EXPECT_EQ(o.status, 0) << Dump(o);
    // The line must match whole, but may stand anywhere in the output.
    EXPECT_NE(std::find(o.lines.begin(), o.lines.end(), c.line), o.lines.end()) << Dump(o);
  }
}

}  // namespace
}  // namespace gmecm
