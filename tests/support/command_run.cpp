/*
 * Hands a command two temporary files as its stdout and stderr, then reads them back as strings
 * with its status.
 */
#include "support/command_run.hpp"

namespace gmecm::test {
namespace {

std::string TextOf(std::FILE* file) {
  // The command leaves the position at the end of what it wrote; closing afterwards also deletes
  // the temporary file.
  std::rewind(file);
  std::string text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

}  // namespace

CommandRun RunCommand(CommandMain command, const std::filesystem::path& dir,
                      const std::vector<std::string>& args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  CommandRun run;
  run.status = command(args, dir, out, err);
  run.out = TextOf(out);
  run.err = TextOf(err);
  return run;
}

}  // namespace gmecm::test
