/*
 * Runs a private Xvfb as a child process and looks at its screen as an ordinary X client. The
 * constructor forks the server and waits until it writes its display number into a pipe; that
 * number becomes the name which later calls connect to. Each query opens a connection of its own
 * and closes it again, so nothing but the process id and the name is kept between calls.
 * Screenshots come back as RGB pictures, in which a smaller picture can be searched for.
 */
#include "support/x_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/test_label.hpp"

namespace gmecm::test {

bool ProgramThere(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = dirs.find(':', start);
    // At the last entry `end` is npos and substr takes the rest. Empty entries are skipped and so
    // do not stand for the current directory.
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

XDisplay::XDisplay(int width, int height) {
  RequireLabel("starts an X server", {"terminal"});
  if (!ProgramThere("Xvfb")) {
    why_ = "Xvfb is not installed (Debian package xvfb)";
    return;
  }
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    why_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  const std::string fd_text = std::to_string(pipe_fds[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // The array points into fd_text and screen, which must live until the exec. The server inherits
  // the pipe's write end under the same number. -noreset keeps it from resetting when its last
  // client leaves, as happens after each query here.
  std::vector<const char*> argv = {"Xvfb",     "-displayfd",   fd_text.c_str(), "-screen",
                                   "0",        screen.c_str(), "-nolisten",     "tcp",
                                   "-noreset", nullptr};
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(pipe_fds[0]);
    // The server's own messages go to /dev/null and stay out of the test's output; the display
    // number has its own descriptor.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execvp(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  // The parent has closed its write end by now. Otherwise a server that died early would never
  // show as end of file, and the read loop would sit out its whole timeout.
  if (pid_ < 0) {
    ::close(pipe_fds[0]);
    why_ = std::string("fork: ") + std::strerror(errno);
    return;
  }
  std::string number;
  // Reads one byte at a time up to the newline, so "99\n" gives the display ":99". The 20 seconds
  // are allowed anew for each byte.
  for (;;) {
    pollfd fd{pipe_fds[0], POLLIN, 0};
    if (::poll(&fd, 1, 20'000) <= 0) break;
    char c = 0;
    if (::read(pipe_fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(pipe_fds[0]);
  // pid_ stays set here, so the destructor still ends and reaps the child; the empty name is what
  // makes the display unavailable.
  if (number.empty()) {
    why_ = "Xvfb did not start";
    return;
  }
  name_ = ":" + number;
}

XDisplay::~XDisplay() {
  // Needed because kill takes 0 and -1 as groups of processes, not as one child. The wait
  // afterwards reaps the server, so none is left running or as a zombie.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

namespace {

// The pixels of `window` (the root window: the whole screen) on an open display.
RgbPicture ReadWindow(Display* display, Window window, const std::string& name,
                      std::string& error) {
  XSync(display, False);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    error = "no such window on " + name;
    return {};
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    error = "cannot read the screen of " + name;
    return {};
  }
  // Moves a channel down to bit 0 by its mask: pixel 0x123456 with mask 0xff0000 gives 0x12. A
  // zero mask must be caught first, as the shift loop would find no set bit to stop at.
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    if (mask == 0) return std::uint8_t{0};
    int shift = 0;
    while (((mask >> shift) & 1UL) == 0) ++shift;
    return static_cast<std::uint8_t>((pixel & mask) >> shift);
  };
  RgbPicture picture{attributes.width, attributes.height, {}};
  picture.pixels.reserve(static_cast<std::size_t>(attributes.width * attributes.height));
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      picture.pixels.push_back({channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                                channel(pixel, image->blue_mask)});
    }
  }
  XDestroyImage(image);
  return picture;
}

}  // namespace

RgbPicture XDisplay::Screenshot(std::string& error) const {
  Display* display = XOpenDisplay(name_.c_str());
  if (display == nullptr) {
    error = "cannot open the display " + name_;
    return {};
  }
  RgbPicture picture = ReadWindow(display, DefaultRootWindow(display), name_, error);
  XCloseDisplay(display);
  return picture;
}

RgbPicture XDisplay::WindowScreenshot(unsigned long window, std::string& error) const {
  Display* display = XOpenDisplay(name_.c_str());
  if (display == nullptr) {
    error = "cannot open the display " + name_;
    return {};
  }
  RgbPicture picture = ReadWindow(display, window, name_, error);
  XCloseDisplay(display);
  return picture;
}

// Looks only at the root's direct children, in the server's stacking order from bottom to top.
// Those not viewable are left out, and a window without a class is listed with an empty one.
std::vector<XDisplay::TopWindow> XDisplay::MappedWindows(std::string& error) const {
  std::vector<TopWindow> windows;
  Display* display = XOpenDisplay(name_.c_str());
  if (display == nullptr) {
    error = "cannot open the display " + name_;
    return windows;
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
          attributes.map_state != IsViewable)
        continue;
      TopWindow window{children[i], {}};
      XClassHint hint{};
      if (XGetClassHint(display, children[i], &hint) != 0) {
        if (hint.res_class != nullptr) window.class_name = hint.res_class;
        // Xlib allocates the two strings separately, so each is freed by itself, after the class
        // has been copied.
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
      windows.push_back(window);
    }
    XFree(children);
  } else {
    error = "cannot list the windows of " + name_;
  }
  XCloseDisplay(display);
  return windows;
}

// Searches row by row, so the topmost match wins, then the leftmost. An empty part, or one larger
// than the whole, is found nowhere.
PicturePlace FindPicture(const RgbPicture& whole, const RgbPicture& part) {
  if (part.width == 0 || part.height == 0) return {};
  const video::Rgb first = part.At(0, 0);
  // The bounds keep the part inside: a part 4 wide in a picture 10 wide is tried at x from 0 to 6.
  for (int y = 0; y + part.height <= whole.height; ++y) {
    for (int x = 0; x + part.width <= whole.width; ++x) {
      // Comparing the top left pixel first spares the full comparison at most places.
      if (whole.At(x, y) != first) continue;
      bool same = true;
      for (int py = 0; py < part.height && same; ++py)
        for (int px = 0; px < part.width && same; ++px)
          same = whole.At(x + px, y + py) == part.At(px, py);
      if (same) return {x, y};
    }
  }
  return {};
}

}  // namespace gmecm::test
