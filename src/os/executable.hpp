#pragma once
// Where the running program's own file is, so that what is installed beside it (the form
// files in ../share/gmecm) is found wherever the whole tree was put.

#include <filesystem>

namespace gmecm::os {

// The folder of the running executable (/proc/self/exe with its links followed); empty
// when the system does not say.
std::filesystem::path ExecutableDir();

}  // namespace gmecm::os
