#pragma once
// The web dashboard (`--serve [ADDR:]PORT`): a web::Server whose handler serves the page
// (dashboard/page_files, from memory), its live values as Server-Sent Events, and the
// data logs of the program's folder. Nothing a request does changes anything.
//
// The acquisition cycle calls Publish after each exchange, on its own thread: it makes the
// snapshot there (dashboard/snapshot), puts it in the one slot under a mutex, and wakes the
// server's thread, which sends the newest snapshot to every event stream. Publish never
// waits for the server nor for a client: a snapshot the server had no time for is
// replaced by the next, and a client that falls behind is dropped (web::Limits).
//
//   GET /                  the page (also /style.css, /app.js)
//   GET /events            the event stream: "event: snapshot" with the JSON of
//                          dashboard/snapshot after each exchange, a comment every 2 s
//   GET /logs              the data logs: JSON, newest first (dashboard/log_files)
//   GET /logs/GM010301.csv the log as it is on the disk
//   GET /export/GM010301.csv  its tidy copy (logging/log_export), streamed

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "dashboard/snapshot.hpp"
#include "link/acquisition_cycle.hpp"
#include "web/http_server.hpp"

namespace gmecm::dashboard {

struct ServeAddress {
  std::string address = "127.0.0.1";
  int port = 0;
};

// "8080", "0.0.0.0:8080", "[::]:8080", "[::1]:0": the address (127.0.0.1 when none is
// given: exposing the dashboard on a network is the user's choice) and the port 0-65535
// (0: one the system picks). Nothing with the words in `error` for anything else.
std::optional<ServeAddress> ParseServeAddress(const std::string& text, std::string& error);
// "http://127.0.0.1:8080/", "http://[::1]:8080/": where the dashboard is, for the words
// that say so.
std::string UrlOf(const ServeAddress& where, int port);

class Dashboard final : public web::Handler {
 public:
  // Serves the logs of `dir`.
  explicit Dashboard(std::filesystem::path dir, web::Limits limits = {});
  ~Dashboard() override;
  Dashboard(const Dashboard&) = delete;
  Dashboard& operator=(const Dashboard&) = delete;

  // Listens; false with the words in `error`.
  bool Start(const ServeAddress& where, std::string& error);
  // The port listened on.
  int Port() const { return server_.Port(); }
  void Stop();
  // The cycle's hook: the snapshot after the exchange just run.
  void Publish(const link::CycleContext& ctx);

  web::Reply Answer(const web::Request& request) override;
  web::Statistics Stats() const { return server_.Stats(); }

 private:
  void SendLatest();  // on the server's thread

  const std::filesystem::path dir_;
  SnapshotMaker maker_;  // the cycle's thread alone
  std::mutex mutex_;
  std::string latest_;         // guarded by mutex_
  bool wake_pending_ = false;  // guarded by mutex_
  std::string sent_;           // the server's thread alone: the latest snapshot sent
  web::Server server_;         // last: stopped first
};

}  // namespace gmecm::dashboard
