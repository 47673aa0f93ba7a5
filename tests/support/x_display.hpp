#pragma once
// An X server of the test's own (Xvfb, on a display number it picks itself) and
// screenshots of its screen (Xlib), for the presenters that show pictures on a desktop.

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/test_picture.hpp"

namespace gmecm::test {

class XDisplay {
 public:
  // Starts Xvfb with one screen of width x height in 24-bit colour. Without Xvfb, or when
  // it does not start, Available() is false and Why() says so.
  explicit XDisplay(int width = 1024, int height = 768);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  bool Available() const { return pid_ > 0 && !name_.empty(); }
  const std::string& Why() const { return why_; }
  // ":N", for DISPLAY.
  const std::string& Name() const { return name_; }

  // The whole screen now; the words in `error` when it cannot be had.
  RgbPicture Screenshot(std::string& error) const;

  // The top-level windows that are mapped now, with the class their program gave them.
  struct TopWindow {
    unsigned long id = 0;
    std::string class_name;  // WM_CLASS's class: "XTerm", "kitty"
  };
  std::vector<TopWindow> MappedWindows(std::string& error) const;
  // One window's contents now, read from the window itself (a GL window's drawing may
  // not be on the root window's pixels yet).
  RgbPicture WindowScreenshot(unsigned long window, std::string& error) const;

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string why_;
};

// The first place where `part` is found in `whole` pixel for pixel; {-1, -1} when nowhere.
struct PicturePlace {
  int x = -1, y = -1;
};
PicturePlace FindPicture(const RgbPicture& whole, const RgbPicture& part);

// True when a program of that name is on the PATH.
bool ProgramThere(const std::string& name);

}  // namespace gmecm::test

#define NEED_X_DISPLAY(display) \
  if (!(display).Available()) GTEST_SKIP() << (display).Why()
