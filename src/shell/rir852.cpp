// gmecm entry point.
#include <cstdio>
#include <cstring>

#include "version.hpp"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("gmecm %s\n", gmecm::kVersionText);
      return 0;
    }
  }
  return 0;
}
