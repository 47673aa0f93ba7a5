#pragma once
// The program's parts that bring a library of their own are modules, gmecm-NAME.so, loaded
// the first time the part is used: the window (SDL2, gmecm-window.so), the sound card (ALSA,
// gmecm-sound.so) and sixel pictures (libsixel, gmecm-sixel.so). A program that never draws
// or sounds (`gmecm log`) maps none of their libraries. A module holds all the code it needs
// and takes nothing from the program, so the program exports no symbols of its own. A module
// is looked for in ../lib/gmecm beside the program's own binary (the installed tree), then
// where the build made it, and once loaded it stays to the end. The program has the C++
// library built in (src/CMakeLists.txt) and a module has the system's: no exception crosses
// between them (an entry point says what failed in words), and what they hand each other is
// plain data, strings and objects made and ended on the module's side (virtual calls).

#include <filesystem>
#include <string_view>
#include <vector>

namespace gmecm::os {

// The places module `file` (say "gmecm-sound.so") is looked for, in order.
std::vector<std::filesystem::path> ModulePaths(std::string_view file);

// The entry point `symbol` of module `file`, loading the module when it is not yet. Throws
// std::runtime_error saying what failed: "the module F was not found (where)", or "cannot
// load F: why".
void* ModuleEntry(std::string_view file, const char* symbol);

}  // namespace gmecm::os
