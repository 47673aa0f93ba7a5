// The server in a build without Boost.Beast (GMECM_SERVE off): it says so and listens on
// nothing.

#include "web/http_server.hpp"

namespace gmecm::web {

struct Server::Impl {};

Server::Server(Handler&, Limits) {}

Server::~Server() = default;

bool Server::Available() {
  return false;
}

bool Server::Start(const std::string&, int, std::string& error) {
  error = "this gmecm was built without its web server (GMECM_SERVE off)";
  return false;
}

int Server::Port() const {
  return 0;
}

void Server::Stop() {}

void Server::Post(std::function<void()>) {}

void Server::Broadcast(std::string) {}

void Server::Every(std::chrono::milliseconds, std::function<void()>) {}

Statistics Server::Stats() const {
  return {};
}

}  // namespace gmecm::web
