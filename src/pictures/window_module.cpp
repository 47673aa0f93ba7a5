// The entry point of gmecm-window.so (pictures/window_loader): the window presenter. The
// module has its own copy of the little of the program's code it uses (src/CMakeLists.txt).
#include <exception>
#include <string>
#include <type_traits>

#include "pictures/window_loader.hpp"
#include "pictures/window_presenter.hpp"

extern "C" __attribute__((visibility("default"))) gmecm::pictures::PicturePresenter*
GmecmMakeWindowPresenter(std::string& error) {
  try {
    return new gmecm::pictures::WindowPresenter();
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
}

static_assert(std::is_same_v<decltype(&GmecmMakeWindowPresenter),
                             gmecm::pictures::MakeWindowPresenterFunction>,
              "the entry point is what the program calls");
