#pragma once
// A file in memory (memfd) put in the place of another descriptor, so that what is written
// there (ncurses, through its stream) stays in memory until it is taken.

#include <string>

#include "os/unique_fd.hpp"

namespace gmecm::os {

class MemoryFile {
 public:
  // None: nothing is kept, Take gives nothing.
  MemoryFile() = default;
  // A new memory file in the place of descriptor `fd`, which stays its owner's and from
  // now on writes into memory; none when it cannot be made.
  static MemoryFile InPlaceOf(int fd);

  bool valid() const { return fd_.valid(); }
  // What was written since the last take; the file starts over empty. A file that cannot
  // start over is given up: what is written afterwards is not taken.
  std::string Take();

 private:
  UniqueFd fd_;  // the memory file's own descriptor, sharing its open file with `fd`
};

}  // namespace gmecm::os
