#pragma once
// The window presenter (pictures/window_presenter, SDL2) lives in a module of its own,
// gmecm-window.so (os/module), loaded only when a window is asked for: the program itself
// maps none of the desktop's libraries (SDL2, X11, Wayland, the sound server), so
// `gmecm log` and the pages in a terminal stay small.

#include <memory>
#include <string>

#include "pictures/picture_presenter.hpp"

namespace gmecm::pictures {

inline constexpr const char* kWindowModule = "gmecm-window.so";

// Loads the module and makes its presenter. Throws std::runtime_error with the reason when
// this build has no window, the module is not found or cannot be loaded, or there is no
// desktop or window to be had.
std::unique_ptr<PicturePresenter> LoadWindowPresenter();

// The module's one entry point: makes a window presenter, or gives nullptr and says why in
// `error` (what WindowPresenter throws): no exception crosses between a module and the
// program, which has a C++ library of its own (os/module).
using MakeWindowPresenterFunction = PicturePresenter* (*)(std::string& error);
inline constexpr const char* kMakeWindowPresenterName = "GmecmMakeWindowPresenter";

}  // namespace gmecm::pictures
