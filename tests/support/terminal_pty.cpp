/*
 * Opens a pseudo-terminal of the asked size and moves bytes over its master end while the code
 * under test uses the slave. The locale is set for the whole process and goes to "C" at the end,
 * whatever it was before, so these objects should not overlap.
 */
#include "support/terminal_pty.hpp"

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <stdexcept>

namespace gmecm::test {

TerminalPty::TerminalPty(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  std::setlocale(LC_ALL, "C.UTF-8");
}

TerminalPty::~TerminalPty() {
  close(master_);
  close(slave_);
  std::setlocale(LC_ALL, "C");
}

void TerminalPty::Answer(std::string_view bytes) const {
  while (!bytes.empty()) {
    // A write may take only part of the bytes; the rest goes round again.
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(std::string("pty write: ") + std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string TerminalPty::Take(int quiet_ms) const {
  std::string bytes;
  char buffer[65536];
  pollfd fd{master_, POLLIN, 0};
  // The wait starts anew after each read, so `quiet_ms` limits the gap between chunks and not the
  // total time.
  while (poll(&fd, 1, quiet_ms) > 0) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace gmecm::test
