#include "os/process_memory.hpp"

#include <malloc.h>

#include <fstream>
#include <sstream>
#include <string>

namespace gmecm::os {

ProcessMemory ReadProcessMemory() {
  ProcessMemory m;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmStk:", 0) != 0) continue;
    std::istringstream value(line.substr(6));
    std::int64_t kilobytes = 0;
    if (value >> kilobytes) m.stack = kilobytes * 1024;
  }
  // arena = in use + free of the sbrk heap and the other arenas; hblkhd = mmapped blocks.
  const struct mallinfo2 heap = mallinfo2();
  m.heap_size = static_cast<std::int64_t>(heap.arena + heap.hblkhd);
  m.heap_in_use = static_cast<std::int64_t>(heap.uordblks + heap.hblkhd);
  m.heap_free = static_cast<std::int64_t>(heap.fordblks);
  return m;
}

}  // namespace gmecm::os
