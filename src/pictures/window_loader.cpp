#include "pictures/window_loader.hpp"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "os/executable.hpp"

namespace gmecm::pictures {

std::vector<std::filesystem::path> WindowModulePaths() {
  std::vector<std::filesystem::path> paths;
#if GMECM_HAS_WINDOW
  if (const std::filesystem::path bin = os::ExecutableDir(); !bin.empty())
    paths.push_back((bin / GMECM_WINDOW_MODULE_RELATIVE).lexically_normal());
  paths.emplace_back(GMECM_WINDOW_MODULE_BUILT);
#endif
  return paths;
}

std::unique_ptr<PicturePresenter> LoadWindowPresenter() {
#if !GMECM_HAS_WINDOW
  throw std::runtime_error("this gmecm was built without the window (SDL2)");
#else
  std::string tried;
  for (const std::filesystem::path& path : WindowModulePaths()) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
      tried += (tried.empty() ? "" : ", ") + path.string();
      continue;
    }
    // The module stays mapped to the end (RTLD_NODELETE): the desktop's libraries it
    // brought are not made to unload while they may still hold the process's state.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr)
      throw std::runtime_error("cannot load the window: " + std::string(dlerror()));
    const auto make =
        reinterpret_cast<MakeWindowPresenterFunction>(dlsym(module, kMakeWindowPresenterName));
    if (make == nullptr) {
      const std::string why = dlerror();
      dlclose(module);
      throw std::runtime_error("cannot load the window: " + why);
    }
    std::unique_ptr<PicturePresenter> presenter(make());
    dlclose(module);  // NODELETE: the code stays for the presenter
    return presenter;
  }
  throw std::runtime_error("the window's module was not found (" + tried + ")");
#endif
}

}  // namespace gmecm::pictures
