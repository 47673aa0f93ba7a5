// The dashboard's handler on a real server on loopback: the page, the list of logs, the
// downloads, and every spelling of a request for something that is not one of the logs.

#include "dashboard/dashboard.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "dashboard/log_files.hpp"
#include "support/http_client.hpp"
#include "support/qemu_user.hpp"
#include "support/temp_dir.hpp"

namespace gmecm::dashboard {
namespace {

// One request on a connection of its own; what came back until the server closed it.
std::string Ask(int port, const std::string& request) {
  return test::AskLoopback(port, request, 5000);
}

// Connection: close makes the server end the connection after its answer, which is what Ask waits
// for.
std::string Get(int port, const std::string& target) {
  return Ask(port, "GET " + target + " HTTP/1.1\r\nHost: car\r\nConnection: close\r\n\r\n");
}

// The code is the three characters after the nine of "HTTP/1.1 "; anything that does not start
// that way, such as no answer, counts as 0.
int Status(const std::string& answer) {
  return answer.starts_with("HTTP/1.1 ") ? std::stoi(answer.substr(9, 3)) : 0;
}

// The temporary stream is closed at the end of the statement, so the text is on file before a
// request reads it. Binary mode keeps the line ends as given.
void Write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The start is one second before midnight on New Year's Eve, and the first record comes 0.2188 s
// later; the export test below relies on both.
constexpr const char* kLog =
    "Date :12-31-2026 Time :23:59:59, 730, small\r\n"
    "Elapsed(s),Engine speed RPM,Spark advance deg,Knock counts\r\n"
    "     0.2188,  800, 22.5,  0\r\n"
    "     1.0000, 3475, 30.0, 12\r\n"
    "\r\n";

TEST(ServeAddress, TakesAPortWithOrWithoutAnAddress) {
  struct Case {
    const char* text;
    const char* address;  // nullptr: refused
    int port;
  };
  // A bare port gets the loopback address, and an IPv6 address loses its brackets. Port 0 is
  // accepted, while 65536 is one past the highest port. An empty address, a missing port, trailing
  // letters, a negative port and a number too long for an int are refused.
  for (const Case& c : {Case{"8080", "127.0.0.1", 8080}, Case{"0", "127.0.0.1", 0},
                        Case{"0.0.0.0:80", "0.0.0.0", 80}, Case{"[::]:8080", "::", 8080},
                        Case{"[::1]:0", "::1", 0}, Case{"65536", nullptr, 0}, Case{"", nullptr, 0},
                        Case{":80", nullptr, 0}, Case{"80a", nullptr, 0}, Case{"[::1]", nullptr, 0},
                        Case{"host:-1", nullptr, 0}, Case{"99999999999999999999", nullptr, 0}}) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<ServeAddress> where = ParseServeAddress(c.text, error);
    if (c.address == nullptr) {
      EXPECT_FALSE(where);
      EXPECT_NE(error.find("--serve takes [ADDR:]PORT"), std::string::npos) << error;
    } else {
      ASSERT_TRUE(where) << error;
      EXPECT_EQ(where->address, c.address);
      EXPECT_EQ(where->port, c.port);
    }
  }
}

TEST(Dashboard, ServesThePageTheLogListAndTheLogsAndNothingElse) {
  SKIP_UNDER_QEMU_USER(
      "the server's thread never starts: qemu's user mode here hangs in the thread's creation "
      "(right after rt_sigaction 33)");
  // This comes before Start, which fails in a build without the server.
  if (!web::Server::Available()) GTEST_SKIP() << "built without the web server";
  test::TempDir dir;
  // The logs sit one level below the temporary folder, so secret.txt is exactly one ".." away from
  // them.
  const std::filesystem::path logs = dir / "logs";
  std::filesystem::create_directory(logs);
  Write(logs / "GM123101.csv", kLog);
  Write(logs / "DEFAULT.DAT", "settings");
  Write(logs / "gm123102.csv", "not a name the program writes");
  Write(dir / "secret.txt", "SECRET");
  // This link, the folder and the pipe below have proper log names, so checking the name alone
  // would let them through; the kind of file must be checked too. Opening the pipe to read could
  // also block the server.
  std::filesystem::create_symlink(dir / "secret.txt", logs / "GM123103.csv");
  std::filesystem::create_directory(logs / "GM123104.csv");
  ASSERT_EQ(mkfifo((logs / "GM123105.csv").c_str(), 0600), 0);

  Dashboard dashboard(logs);
  std::string error;
  // Port 0 lets the system pick a free port, so Port() is asked only after Start has succeeded.
  ASSERT_TRUE(dashboard.Start({"127.0.0.1", 0}, error)) << error;
  const int port = dashboard.Port();

  const std::string page = Get(port, "/");
  EXPECT_EQ(Status(page), 200) << page;
  EXPECT_NE(page.find("<script src=\"/app.js\">"), std::string::npos);
  EXPECT_NE(page.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
  EXPECT_EQ(Status(Get(port, "/app.js")), 200);
  EXPECT_EQ(Status(Get(port, "/style.css")), 200);

  // Only the log, with its size.
  const std::string list = Get(port, "/logs");
  // The comma after the size closes the number, so a longer number that starts with the same
  // digits does not match.
  EXPECT_NE(list.find("[{\"name\":\"GM123101.csv\",\"bytes\":" +
                      std::to_string(std::string(kLog).size()) + ","),
            std::string::npos)
      << list;
  for (const char* other : {"GM123103", "GM123104", "GM123105", "gm123102", "DEFAULT"})
    EXPECT_EQ(list.find(other), std::string::npos) << other;

  // The log as it is on the disk, and its tidy copy.
  const std::string raw = Get(port, "/logs/GM123101.csv");
  EXPECT_EQ(Status(raw), 200) << raw;
  EXPECT_NE(raw.find("attachment; filename=\"GM123101.csv\""), std::string::npos);
  // The padding and the CR LF must come through unchanged, as this download is the file itself.
  EXPECT_NE(raw.find("     1.0000, 3475, 30.0, 12\r\n"), std::string::npos) << raw;
  EXPECT_NE(raw.find("Date :12-31-2026 Time :23:59:59, 730, small\r\n"), std::string::npos);
  const std::string tidy = Get(port, "/export/GM123101.csv");
  EXPECT_EQ(Status(tidy), 200) << tidy;
  // The export adds the elapsed time to the header's: 23:59:59 plus 0.2188 s is 23:59:59.219.
  // Units move into brackets, padding goes, and the two commas at the end are the empty Mark and
  // Gap.
  EXPECT_NE(tidy.find("Time,Elapsed (s),Engine speed (RPM),Spark advance (deg),Knock counts,"
                      "Mark,Gap (s)\n"
                      "2026-12-31T23:59:59.219,0.2188,800,22.5,0,,\n"),
            std::string::npos)
      << tidy;

  // Every other way of naming a file: not found, or not even a request.
  const std::vector<std::string> hostile = {"/logs/../secret.txt",
                                            "/logs/..%2fsecret.txt",
                                            "/logs/%2e%2e%2fsecret.txt",
                                            "/logs/%2E%2E/secret.txt",
                                            "/logs/..\\secret.txt",
                                            "/logs/%c0%ae%c0%ae/secret.txt",
                                            "/logs/" + (dir / "secret.txt").string(),
                                            "/logs//" + (dir / "secret.txt").string(),
                                            "/logs/GM123101.csv/../../secret.txt",
                                            "/logs/GM123101.csv%00",
                                            "/logs/GM123101.csv%2500",
                                            "/logs/GM123103.csv",
                                            "/export/GM123103.csv",
                                            "/logs/GM123104.csv",
                                            "/logs/GM123105.csv",
                                            "/logs/gm123102.csv",
                                            "/logs/DEFAULT.DAT",
                                            "/logs/./GM123101.csv",
                                            "/logs/GM123101.CSV",
                                            "/logs/GM1231011.csv",
                                            "/logs/" + std::string(5000, 'A'),
                                            "/../secret.txt",
                                            "/%2e%2e/secret.txt",
                                            "//etc/passwd",
                                            "/etc/passwd",
                                            "/logs/GM123106.csv"};
  // The list mixes plain, encoded and doubly encoded paths out of the folder, names of the wrong
  // form, entries that are not plain files, and GM123106.csv, a proper name with no file. %2500
  // becomes the text %00 after one decoding and a NUL only after a second, so it also catches
  // decoding twice.
  for (const std::string& target : hostile) {
    SCOPED_TRACE(target);
    const std::string answer = Get(port, target);
    EXPECT_EQ(Status(answer), 404) << answer;
    // The link would give the secret's text under a log's name, so the body is searched as well as
    // the status.
    EXPECT_EQ(answer.find("SECRET"), std::string::npos);
  }
  // These are arrays because a std::string made from a plain literal would stop at the NUL inside;
  // sizeof less 1 keeps that NUL and drops only the closing one.
  static constexpr char kNulInName[] = "GET /logs/GM123101.csv\0/../../secret.txt HTTP/1.1\r\n\r\n";
  static constexpr char kNulAtEnd[] = "GET /logs/../../secret.txt\0 HTTP/1.1\r\n\r\n";
  for (const std::string& request :
       {std::string(kNulInName, sizeof kNulInName - 1),
        std::string(kNulAtEnd, sizeof kNulAtEnd - 1),
        std::string("GET ") + std::string(20000, '/') + " HTTP/1.1\r\n\r\n"}) {
    const std::string answer = Ask(port, request);
    // The HTTP parser may reject these before the handler sees a path, so a bad request (400) or
    // too large a header (431) is as good as not found.
    EXPECT_TRUE(Status(answer) == 400 || Status(answer) == 404 || Status(answer) == 431) << answer;
    EXPECT_EQ(answer.find("SECRET"), std::string::npos);
  }
  // Nothing a request can change: no other method.
  EXPECT_EQ(Status(Ask(port, "DELETE /logs/GM123101.csv HTTP/1.1\r\nHost: c\r\n\r\n")), 405);
  // (A body, which no GET has, is not even read.)
  const int post =
      Status(Ask(port, "POST /logs HTTP/1.1\r\nHost: c\r\nContent-Length: 2\r\n\r\nxx"));
  // Either the body or the method may be what gets the request refused, so both codes pass.
  EXPECT_TRUE(post == 400 || post == 405) << post;
  EXPECT_TRUE(std::filesystem::exists(logs / "GM123101.csv"));
}

TEST(LogFiles, ALogNameIsTheOneTheProgramGives) {
  // The form is GM in capitals, six digits and .csv in small letters, with nothing before or after
  // it.
  for (const char* name : {"GM010301.csv", "GM123198.csv"}) EXPECT_TRUE(IsLogName(name)) << name;
  for (const char* name :
       {"gm010301.csv", "GM010301.CSV", "GM0103011.csv", "GM01030.csv", "GM0103a1.csv",
        "GM010301.csv.bak", "../GM010301.csv", "GM010301-1.png", "", "GM010301.csv/"})
    EXPECT_FALSE(IsLogName(name)) << name;
}

}  // namespace
}  // namespace gmecm::dashboard
