/*
 * Calls the window module's entry point and owns the presenter it makes at once, turning a null
 * result and its error text into an exception on the program's side.
 */
#include "pictures/window_loader.hpp"

#include <stdexcept>

#include "os/module.hpp"

namespace gmecm::pictures {

std::unique_ptr<PicturePresenter> LoadWindowPresenter() {
#if !GMECM_HAS_WINDOW
  throw std::runtime_error("this gmecm was built without the window (SDL2)");
#else
  const auto make = reinterpret_cast<MakeWindowPresenterFunction>(
      os::ModuleEntry(kWindowModule, kMakeWindowPresenterName));
  std::string error;
  std::unique_ptr<PicturePresenter> presenter(make(error));
  if (presenter == nullptr) throw std::runtime_error(error);
  return presenter;
#endif
}

}  // namespace gmecm::pictures
