// The dashboard as the phone sees it: `gmecm log --serve` against the virtual ECM's drive,
// loaded in Debian's headless chromium at a phone's size (tests/support/dashboard_browser.py
// drives it over the DevTools protocol), the values the page shows compared with the
// records the log wrote.

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/emulator.hpp"
#include "support/log_process.hpp"
#include "support/pack_log.hpp"
#include "support/steady_time.hpp"
#include "support/temp_dir.hpp"
#include "web/http_server.hpp"

namespace gmecm {
namespace {

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? ""
                                    : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What `command` wrote on its standard output.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(DashboardEndToEnd, ThePhonesPageShowsTheRecordsOfTheLogAsTheyCome) {
  if (!web::Server::Available()) GTEST_SKIP() << "built without the web server";
  NEED_EMULATOR();
  test::TempDir dir;
  const std::string link = (dir / "ttyECM").string();
  test::Emulator ecm({"--ecm", "730", "--drive", "--link", link});
  ASSERT_FALSE(ecm.path().empty());
  test::LogProcess log({"--com1", link, "--ecm", "730", "--update", "0.05", "--brief", "--dir",
                        dir.path().string(), "--serve", "127.0.0.1:0", "--for", "60"},
                       dir / "said.txt");
  const std::string serving = "serving the dashboard at http://127.0.0.1:";
  // (What it said is there once the child has made its file.)
  const auto said_so_far = [&] {
    try {
      return log.Said();
    } catch (const std::exception&) {
      return std::string();
    }
  };
  ASSERT_TRUE(test::WaitUntil(
      [&] { return said_so_far().find("data packs coming") != std::string::npos; }, 20'000, 20))
      << said_so_far();
  const std::string said = log.Said();
  const std::size_t at = said.find(serving);
  ASSERT_NE(at, std::string::npos) << said;
  const int port = std::stoi(said.substr(at + serving.size()));

  const std::filesystem::path shot = dir / "phone.png";
  const std::string page =
      Output("python3 " + std::string(GMECM_SOURCE_DIR) + "/tests/support/dashboard_browser.py " +
             "http://127.0.0.1:" + std::to_string(port) + "/ 5 " + shot.string() + " 2>&1");
  log.Signal(SIGTERM);
  const std::optional<int> status = log.Wait(10'000);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << log.Said();

  // The records by their elapsed time.
  std::map<std::string, std::vector<std::string>> records;
  const std::vector<std::string> lines = test::Lines(test::ReadText(dir / "GM010301.csv"));
  ASSERT_GT(lines.size(), 20u);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::vector<std::string> fields = test::CsvColumns(lines[i]);
    if (fields.size() == 26) records[Trim(fields[0])] = fields;
  }

  // Every pack the page showed is a record of the log, value for value.
  int samples = 0;
  std::istringstream in(page);
  std::string kind;
  std::string logs_line, link_line;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    words >> kind;
    if (kind == "logs") logs_line = line;
    if (kind == "link") link_line = line;
    if (kind != "sample") continue;
    SCOPED_TRACE(line);
    std::string when, count, elapsed;
    words >> when >> count >> elapsed;
    ++samples;
    const auto record = records.find(elapsed);
    ASSERT_NE(record, records.end()) << "no record at " << elapsed;
    int values = 0;
    for (std::string value; words >> value;) {
      const std::size_t equals = value.find('=');
      const int slot = std::stoi(value.substr(0, equals));
      std::string text = value.substr(equals + 1);
      for (char& c : text)
        if (c == '_') c = ' ';
      EXPECT_EQ(text, Trim(record->second.at(static_cast<std::size_t>(slot - 63)))) << slot;
      ++values;
    }
    EXPECT_EQ(values, 25);
  }
  // Some 50 packs in 5 s at the wire's pace (10 a second); the page reads every 100 ms.
  EXPECT_GE(samples, 20) << page;
  EXPECT_EQ(logs_line, "logs GM010301.csv") << page;
  EXPECT_EQ(link_line, "link Link up · ECM 730") << page;
  // The phone's picture (tests look at it by eye: it is left in the folder while it runs).
  const std::string png = test::ReadText(shot);
  EXPECT_TRUE(png.starts_with("\x89PNG")) << page;
  EXPECT_GT(png.size(), 10'000u);
}

}  // namespace
}  // namespace gmecm
