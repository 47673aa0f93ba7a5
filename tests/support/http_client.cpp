/*
 * Talks to a loopback TCP port over one socket. The constructor connects, Send pushes a request
 * out, and Read polls and gathers the reply. What arrives stays in got_ across calls, so a later
 * Read returns the earlier bytes too and can be satisfied by them at once.
 */
#include "support/http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace gmecm::test {

HttpClient::HttpClient(int port, int receive_buffer) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (receive_buffer > 0)
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
}

HttpClient::~HttpClient() {
  if (fd_ >= 0) close(fd_);
}

bool HttpClient::Send(const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    // send may take only part of the text, so the loop goes on from there. MSG_NOSIGNAL makes a
    // closed connection return false here instead of raising SIGPIPE, which would end the test
    // process.
    const ssize_t n = send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string HttpClient::Read(int timeout_ms, const std::string& until) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (!until.empty() && got_.find(until) != std::string::npos) break;
    pollfd p{fd_, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    // At least 1 ms: a negative remainder would make poll wait without limit.
    if (poll(&p, 1, static_cast<int>(std::max<long>(1, left.count()))) <= 0) continue;
    char buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    // 0 is the peer's orderly close; an error counts as closed too.
    if (n <= 0) {
      closed_ = true;
      break;
    }
    got_.append(buffer, static_cast<std::size_t>(n));
  }
  return got_;
}

bool HttpClient::ClosedWithin(int timeout_ms) {
  Read(timeout_ms, "\x01\x02never");
  return closed_;
}

std::string AskLoopback(int port, const std::string& request, int timeout_ms,
                        const std::string& until) {
  HttpClient client(port);
  if (!client.connected() || !client.Send(request)) return "";
  return client.Read(timeout_ms, until);
}

}  // namespace gmecm::test
