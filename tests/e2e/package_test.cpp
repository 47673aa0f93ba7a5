// The Debian package of this build (cpack -G DEB), opened with dpkg-deb as the fast form of
// installing it (scripts/deb-check.sh installs one into a fresh Debian 12): what it holds,
// its control fields and maintainer scripts, and the program run from the unpacked tree.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/shell_command.hpp"
#include "support/temp_dir.hpp"
#include "support/test_label.hpp"

namespace gmecm::shell {
namespace {

using test::RunShellCommand;
using test::ShellQuoted;

// Each step works on what the one before left in the temporary directory: pack, read the control
// data, unpack, run. Each command's output goes to a text file there, which the failure messages
// of the later checks print.
TEST(Package, TheDebianPackageHoldsTheProgramAndItsFiles) {
  test::RequireLabel("packs the gmecm binary", {"e2e"});
  test::TempDir work;
  if (RunShellCommand("command -v cpack && command -v dpkg-deb", work / "which.txt") != 0)
    GTEST_SKIP() << "cpack or dpkg-deb is missing";
  // cpack reads its configuration from the directory it is run in, hence the cd; -B puts the
  // package under the test's own directory instead of in the build tree.
  ASSERT_EQ(RunShellCommand("cd " + ShellQuoted(GMECM_BUILD_DIR) + " && cpack -G DEB -B " +
                                ShellQuoted((work / "out").string()),
                            work / "cpack.txt"),
            0)
      << test::ReadText(work / "cpack.txt");
  // The package's file name carries version and architecture, so it is found by its extension; the
  // path stays empty if cpack made none.
  std::filesystem::path deb;
  for (const auto& entry : std::filesystem::directory_iterator(work / "out"))
    if (entry.path().extension() == ".deb") deb = entry.path();
  ASSERT_FALSE(deb.empty()) << test::ReadText(work / "cpack.txt");

  ASSERT_EQ(RunShellCommand("dpkg-deb -I " + ShellQuoted(deb.string()), work / "info.txt"), 0);
  const std::string info = test::ReadText(work / "info.txt");
  for (const char* field : {"Package: gmecm", "Depends: ", "libncursesw6", "postinst", "prerm"})
    EXPECT_NE(info.find(field), std::string::npos) << field << "\n" << info;
  // Only the Depends line is searched, from its name to the line's end, because a Suggests line
  // may name SDL2.
  const std::size_t depends = info.find("Depends: ");
  ASSERT_NE(depends, std::string::npos);
  const std::string depends_line = info.substr(depends, info.find('\n', depends) - depends);
  EXPECT_EQ(depends_line.find("libsdl2"), std::string::npos)
      << "SDL2 is no more than suggested: " << depends_line;

  // Extracting with -x runs no maintainer script and needs no root.
  const std::filesystem::path tree = work / "tree";
  ASSERT_EQ(
      RunShellCommand("dpkg-deb -x " + ShellQuoted(deb.string()) + " " + ShellQuoted(tree.string()),
                      work / "x.txt"),
      0)
      << test::ReadText(work / "x.txt");
  for (const char* file :
       {"usr/bin/gmecm", "usr/share/gmecm/165form.dat", "usr/share/gmecm/730form.dat",
        "usr/share/gmecm/LT1form.dat", "usr/lib/systemd/system/gmecm-log.service",
        "usr/lib/udev/rules.d/70-gmecm.rules", "usr/lib/sysusers.d/gmecm.conf",
        "usr/share/doc/gmecm/README.md"})
    EXPECT_TRUE(std::filesystem::is_regular_file(tree / file)) << file;
  // The newline in front ties the match to the start of a line, so a commented-out ExecStart would
  // not pass.
  const std::string unit = test::ReadText(tree / "usr/lib/systemd/system/gmecm-log.service");
  EXPECT_NE(unit.find("\nExecStart=/usr/bin/gmecm log "), std::string::npos) << unit;

  // Unpacked anywhere, the program finds the form files beside it.
  const std::filesystem::path logs = work / "logs";
  // The port does not exist, so the exit status is left unchecked and only what the program says
  // counts.
  RunShellCommand(ShellQuoted((tree / "usr/bin/gmecm").string()) + " log --com1 " +
                      ShellQuoted((work / "none").string()) + " --ecm 730 --dir " +
                      ShellQuoted(logs.string()) + " --for 1",
                  work / "said.txt");
  const std::string said = test::ReadText(work / "said.txt");
  // Missing words alone would also pass on empty output; the second check shows that the program
  // got as far as logging.
  EXPECT_EQ(said.find("form file"), std::string::npos) << said;
  EXPECT_NE(said.find("logging ECM 730"), std::string::npos) << said;
}

}  // namespace
}  // namespace gmecm::shell
