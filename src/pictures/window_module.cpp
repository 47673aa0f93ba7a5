// The entry point of gmecm-window.so (pictures/window_loader): the window presenter, made
// with the program's own code, which the module takes from the program that loads it.
#include "pictures/window_loader.hpp"
#include "pictures/window_presenter.hpp"

extern "C" __attribute__((visibility("default"))) gmecm::pictures::PicturePresenter*
GmecmMakeWindowPresenter() {
  return new gmecm::pictures::WindowPresenter();
}
