/*
 * Drives tmux through shell commands that share one prefix, tmux_, which picks a private socket
 * and so a private server for the object's life. Waiting is polling: the pane is captured, split
 * into rows and handed to a condition until that holds or time is up. The destructor kills the
 * server, which ends the session with it.
 */
#include "support/tmux_session.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace gmecm::test {

TmuxSession::TmuxSession(const TempDir& dir, const std::string& name, const std::string& command)
    : tmux_("env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 LC_ALL= tmux -u -L gmecm-" + name +
            "-" + std::to_string(getpid()) + " -f /dev/null") {
  // The directory and the command each stand between single quotes for the shell, so neither may
  // hold one itself.
  const std::string start =
      tmux_ + " new-session -d -x 80 -y 25 -c '" + dir.path().string() + "' '" + command + "'";
  started_ = std::system(start.c_str()) == 0;
}

TmuxSession::~TmuxSession() {
  std::system((tmux_ + " kill-server 2>/dev/null").c_str());
}

bool TmuxSession::Keys(const std::string& keys) const {
  return std::system((tmux_ + " send-keys " + keys).c_str()) == 0;
}

std::vector<std::string> TmuxSession::WaitUntil(
    const std::function<bool(const std::vector<std::string>&)>& done, int timeout_ms) const {
  std::vector<std::string> rows;
  // Only the sleeps are counted, not the time the captures take: 10000 ms means at most 101 looks,
  // and 0 still means one.
  for (int waited = 0; waited <= timeout_ms; waited += 100) {
    rows = Pane();
    if (done(rows)) break;
    usleep(100'000);
  }
  return rows;
}

std::vector<std::string> TmuxSession::WaitFor(const std::string& text, int timeout_ms) const {
  return WaitUntil([&](const std::vector<std::string>& rows) { return Shows(rows, text); },
                   timeout_ms);
}

std::vector<std::string> TmuxSession::Pane() const {
  std::vector<std::string> rows;
  std::FILE* capture = popen((tmux_ + " capture-pane -p").c_str(), "r");
  if (capture == nullptr) return rows;
  std::string pane;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0) pane.append(buffer, n);
  pclose(capture);
  for (std::size_t start = 0; start < pane.size();) {
    // A last row without a newline makes find give npos; the minimum then cuts it at the end of
    // the text.
    const std::size_t end = std::min(pane.find('\n', start), pane.size());
    rows.push_back(pane.substr(start, end - start));
    start = end + 1;
  }
  return rows;
}

bool TmuxSession::Shows(const std::vector<std::string>& rows, const std::string& text) {
  for (const std::string& row : rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

std::string TmuxSession::Text(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

}  // namespace gmecm::test
