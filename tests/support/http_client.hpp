#pragma once
// A plain client socket to a server of the test's own on 127.0.0.1: the dashboard's HTTP
// server, or the program serving it.

#include <string>

namespace gmecm::test {

class HttpClient {
 public:
  // Connects to `port`; a `receive_buffer` above 0 sets the socket's receive buffer first
  // (a small one makes a client that reads slowly).
  explicit HttpClient(int port, int receive_buffer = 0);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  bool connected() const { return connected_; }
  // Sends all of `text`; false when the connection would not take it.
  bool Send(const std::string& text);
  // Reads until `until` is in what came, the server closes, or `timeout_ms` pass; all that
  // came so far.
  std::string Read(int timeout_ms, const std::string& until = "");
  // Whether the server has closed the connection (reading what is left first).
  bool ClosedWithin(int timeout_ms);

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string got_;
};

// One request on a connection of its own; what came back until `until` was in it, the
// server closed it, or `timeout_ms` passed (empty when it could not be sent).
std::string AskLoopback(int port, const std::string& request, int timeout_ms,
                        const std::string& until = "");

}  // namespace gmecm::test
