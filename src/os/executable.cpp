/*
 * Takes the folder of the /proc/self/exe link's target, or an empty path on failure.
 */
#include "os/executable.hpp"

#include <system_error>

namespace gmecm::os {

std::filesystem::path ExecutableDir() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !self.is_absolute()) return {};
  return self.parent_path();
}

}  // namespace gmecm::os
