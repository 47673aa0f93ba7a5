#include "os/module.hpp"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "os/executable.hpp"

namespace gmecm::os {
namespace {

std::string LoadError(std::string_view file) {
  const char* why = dlerror();
  return "cannot load " + std::string(file) + ": " + (why != nullptr ? why : "no reason given");
}

}  // namespace

std::vector<std::filesystem::path> ModulePaths(std::string_view file) {
  std::vector<std::filesystem::path> paths;
  if (const std::filesystem::path bin = ExecutableDir(); !bin.empty())
    paths.push_back((bin / GMECM_MODULE_RELATIVE / file).lexically_normal());
  paths.push_back(std::filesystem::path(GMECM_MODULE_BUILT) / file);
  return paths;
}

void* ModuleEntry(std::string_view file, const char* symbol) {
  std::string tried;
  for (const std::filesystem::path& path : ModulePaths(file)) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
      tried += (tried.empty() ? "" : ", ") + path.string();
      continue;
    }
    // The module stays mapped to the end (RTLD_NODELETE): what it made (a presenter, a
    // speaker) and the libraries it brought may be in use until the program ends. Loading
    // it again finds the one loaded.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) throw std::runtime_error(LoadError(file));
    void* entry = dlsym(module, symbol);
    if (entry == nullptr) {
      const std::string why = LoadError(file);
      dlclose(module);
      throw std::runtime_error(why);
    }
    dlclose(module);  // NODELETE: the code stays for what the entry point makes
    return entry;
  }
  throw std::runtime_error("the module " + std::string(file) + " was not found (" + tried + ")");
}

}  // namespace gmecm::os
