// The dashboard as the phone sees it: `gmecm log --serve` against the virtual ECM's drive,
// loaded in Debian's headless chromium at a phone's size (tests/support/dashboard_browser.py
// drives it over the DevTools protocol), the values the page shows compared with the
// records the log wrote.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "os/clock.hpp"
#include "support/app_session.hpp"
#include "support/emulator.hpp"
#include "support/http_client.hpp"
#include "support/log_process.hpp"
#include "support/pack_log.hpp"
#include "support/steady_time.hpp"
#include "support/temp_dir.hpp"
#include "uikit/colours.hpp"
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

// The port `gmecm log --serve 127.0.0.1:0` says it serves on once data packs come; 0 if
// it says none within 20 s.
int ServingPort(test::LogProcess& log) {
  const std::string serving = "serving the dashboard at http://127.0.0.1:";
  // (What it said is there once the child has made its file.)
  const auto said_so_far = [&] {
    try {
      return log.Said();
    } catch (const std::exception&) {
      return std::string();
    }
  };
  if (!test::WaitUntil([&] { return said_so_far().find("data packs coming") != std::string::npos; },
                       20'000, 20))
    return 0;
  const std::string said = log.Said();
  const std::size_t at = said.find(serving);
  return at == std::string::npos ? 0 : std::stoi(said.substr(at + serving.size()));
}

// What the browser script printed for the page at `url` after `seconds`.
std::string ReadPage(int port, const std::string& seconds, const std::filesystem::path& shot) {
  return Output("python3 " + std::string(GMECM_SOURCE_DIR) +
                "/tests/support/dashboard_browser.py " +
                "http://127.0.0.1:" + std::to_string(port) + "/ " + seconds + " " + shot.string() +
                (std::getenv("GMECM_DASHBOARD_LATENCY") ? " latency" : "") + " 2>&1");
}

// `gmecm log --serve` on a port of its own, Brief at 0.05, against the virtual ECM 730 with
// `ecm_args`, in a folder of its own; `port` is 0 when it did not say it serves.
struct ServedLog {
  explicit ServedLog(std::vector<std::string> ecm_args)
      : ecm(WithLink(std::move(ecm_args), link)),
        log({"--com1", link, "--ecm", "730", "--update", "0.05", "--brief", "--dir",
             dir.path().string(), "--serve", "127.0.0.1:0", "--for", "120"},
            dir / "said.txt"),
        port(ServingPort(log)) {}
  // Ends the run with SIGTERM; whether it then ended with status 0.
  bool Ends() {
    log.Signal(SIGTERM);
    const std::optional<int> status = log.Wait(10'000);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  }

  static std::vector<std::string> WithLink(std::vector<std::string> args, const std::string& link) {
    args.insert(args.begin(), {"--ecm", "730"});
    args.insert(args.end(), {"--link", link});
    return args;
  }

  test::TempDir dir;
  const std::string link = (dir / "ttyECM").string();
  test::Emulator ecm;
  test::LogProcess log;
  const int port;
};

TEST(DashboardEndToEnd, ThePhonesPageShowsTheRecordsOfTheLogAsTheyCome) {
  if (!web::Server::Available()) GTEST_SKIP() << "built without the web server";
  NEED_EMULATOR();
  ServedLog run({"--drive"});
  ASSERT_FALSE(run.ecm.path().empty());
  ASSERT_GT(run.port, 0) << run.log.Said();
  const test::TempDir& dir = run.dir;

  const std::filesystem::path shot = dir / "phone.png";
  // Five seconds in the suite; GMECM_DASHBOARD_SECONDS=30 for the long comparison.
  const char* seconds = std::getenv("GMECM_DASHBOARD_SECONDS");
  const std::string page = ReadPage(run.port, seconds ? seconds : "5", shot);
  ASSERT_TRUE(run.Ends()) << run.log.Said();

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
    if (kind == "latency") std::printf("pack to page: %s\n", line.c_str());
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
  std::printf("the page showed %d packs, each one a record of the log\n", samples);
  EXPECT_EQ(logs_line, "logs GM010301.csv") << page;
  EXPECT_EQ(link_line, "link Link up · ECM 730") << page;
  // The phone's picture; GMECM_DASHBOARD_SHOT keeps a copy to look at.
  if (const char* keep = std::getenv("GMECM_DASHBOARD_SHOT"))
    std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
  const std::string png = test::ReadText(shot);
  EXPECT_TRUE(png.starts_with("\x89PNG")) << page;
  EXPECT_GT(png.size(), 10'000u);
}

// The fuel-trim cell table on the phone, against the virtual ECM's closed-loop drive (its
// clock 20 times the wall's, so that the engine is warm and learning within seconds, as page
// 3's end-to-end test has it): the idle cell's trim settles at the fuel error the ECM was
// given, coloured lean, beside its samples; the current cell is marked.
TEST(DashboardEndToEnd, ThePhonesPageShowsTheFuelTrimCells) {
  if (!web::Server::Available()) GTEST_SKIP() << "built without the web server";
  NEED_EMULATOR();
  ServedLog run({"--drive", "--time-scale", "20", "--fuel-error", "0:6"});
  ASSERT_FALSE(run.ecm.path().empty());
  ASSERT_GT(run.port, 0) << run.log.Said();
  const test::TempDir& dir = run.dir;
  const std::filesystem::path shot = dir / "phone.png";
  const std::string page = ReadPage(run.port, "25", shot);
  ASSERT_TRUE(run.Ends()) << run.log.Said();

  std::istringstream in(page);
  std::string head;
  int rows = 0, marked = 0;
  bool idle_cell = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("cellhead ")) head = line.substr(9);
    if (!line.starts_with("cell ")) continue;
    SCOPED_TRACE(line);
    std::istringstream words(line.substr(5));
    std::string cell, now, samples, blm, integrator, trim, tone, knock;
    words >> cell >> now >> samples >> blm >> integrator >> trim >> tone >> knock;
    ++rows;
    marked += now == "now" ? 1 : 0;
    if (cell != "0:0") continue;
    idle_cell = true;
    EXPECT_GE(std::stoi(samples), 5);
    // Within a count (0.8 %) of +6 %.
    EXPECT_GT(std::stod(trim), 5.2);
    EXPECT_LT(std::stod(trim), 6.8);
    EXPECT_EQ(tone, "lean");
  }
  EXPECT_TRUE(idle_cell) << page;
  EXPECT_GE(rows, 2) << page;
  EXPECT_EQ(marked, 1) << page;
  EXPECT_NE(head.find(" packs taken · now in cell "), std::string::npos) << page;
  if (const char* keep = std::getenv("GMECM_DASHBOARD_CELLS_SHOT"))
    std::filesystem::copy_file(dir / "phone-cells.png", keep,
                               std::filesystem::copy_options::overwrite_existing);
  EXPECT_GT(test::ReadText(dir / "phone-cells.png").size(), 10'000u);
}

// A port nobody listens on now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at);
  getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
  close(fd);
  return ntohs(at.sin_port);
}

// The event stream of the dashboard on `port` until `until` is in it or `timeout_ms` pass.
std::string Events(int port, const std::string& until, int timeout_ms) {
  return test::AskLoopback(port, "GET /events HTTP/1.1\r\nHost: car\r\n\r\n", timeout_ms, until);
}

TEST(DashboardEndToEnd, TheStreamSaysTheLinkIsLostAndThenBack) {
  if (!web::Server::Available()) GTEST_SKIP() << "built without the web server";
  NEED_EMULATOR();
  test::TempDir dir;
  const std::string link = (dir / "ttyECM").string();
  // The adapter goes after 20 replies and is back 3 s later.
  test::Emulator ecm(
      {"--ecm", "730", "--link", link, "--hangup-after", "20", "--reopen-after", "3000"});
  ASSERT_FALSE(ecm.path().empty());
  const int port = FreePort();
  test::LogProcess log(
      {"--com1", link, "--ecm", "730", "--update", "0.05", "--brief", "--dir", dir.path().string(),
       "--serve", "127.0.0.1:" + std::to_string(port), "--for", "60"},
      dir / "said.txt");
  // One stream from before the first pack to after the comeback.
  std::string events;
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        events = Events(port, "\"link\":{\"up\":false,\"lost_since\":\"", 15'000);
        return !events.empty();
      },
      5000, 50));
  const std::size_t lost = events.find("\"link\":{\"up\":false,\"lost_since\":\"");
  ASSERT_NE(lost, std::string::npos) << events.substr(0, 2000);
  // The last good pack's values stay, marked as not good now.
  EXPECT_NE(events.find("\"good\":false,\"pack\":{\"count\":20,"), std::string::npos);
  const std::string back = Events(port, "\"good\":true,\"pack\":{\"count\":21,", 15'000);
  EXPECT_NE(back.find("\"link\":{\"up\":true,\"lost_since\":\"\""), std::string::npos)
      << back.substr(0, 2000);
  log.Signal(SIGTERM);
  const std::optional<int> status = log.Wait(10'000);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << log.Said();
}

TEST(DashboardEndToEnd, TheLivePagesServeItTooWithTheSameFlag) {
  if (!web::Server::Available()) GTEST_SKIP() << "built without the web server";
  test::TempDir dir;
  os::SystemClock clock;
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  settings.EcmType = 2;
  settings.EcmMode = 1;  // offline: the simulator's packs
  ASSERT_TRUE(config::SaveSettings(settings, dir.path()).ok());
  const std::vector<std::uint8_t> colours = uikit::EncodeColourFile(uikit::kDefaultColours);
  std::ofstream(dir / "KLEUR.TAB", std::ios::binary)
      .write(reinterpret_cast<const char*>(colours.data()),
             static_cast<std::streamsize>(colours.size()));
  const int port = FreePort();
  test::AppSession s(dir, {"--serve", "127.0.0.1:" + std::to_string(port)});
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
  // Before a page runs, the stream holds no snapshot; on page 1 the packs come.
  EXPECT_EQ(Events(port, "event: snapshot", 300).find("event: snapshot"), std::string::npos);
  ASSERT_TRUE(s.Press("1", "NOT CONNECTING, OFFLINE MODE!!")) << s.Vt().Text();
  const std::string events = Events(port, "\"ecm\":\"730\",\"good\":true,\"pack\":{", 10'000);
  EXPECT_NE(events.find("\"name\":\"Engine speed\",\"unit\":\"RPM\""), std::string::npos) << events;
  // Its own cell table too, fed the simulator's packs.
  const std::string cells = Events(port, "\"cells\":{\"banks\":[\"\"],\"current\":", 10'000);
  EXPECT_NE(cells.find("\"cells\":{\"banks\":[\"\"],\"current\":"), std::string::npos) << cells;
  ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\x1b", "Thanks for using the program.")) << s.Vt().Text();
  s.Type(" ");
  s.ExpectEndsWellAndGivesTheTerminalBack();
}

}  // namespace
}  // namespace gmecm
