/*
 * Picks three figures out of the "Name: value" lines of /proc/self/status and adds the heap
 * figures from mallinfo2.
 */
#include "platform/process_memory.hpp"

#include <malloc.h>

#include <fstream>
#include <sstream>
#include <string>

namespace gmecm::platform {

ProcessMemory ReadProcessMemory() {
  ProcessMemory m;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(0, colon);
    // Points at the member that the line fills; lines with other names give a null pointer and are
    // skipped.
    std::int64_t* field = name == "VmRSS"    ? &m.resident
                          : name == "VmData" ? &m.data
                          : name == "VmStk"  ? &m.stack
                                             : nullptr;
    if (field == nullptr) continue;
    std::istringstream value(line.substr(colon + 1));
    std::int64_t kilobytes = 0;
    // The kernel states these figures in kB: 2048 becomes 2097152 bytes.
    if (value >> kilobytes) *field = kilobytes * 1024;
  }
  const struct mallinfo2 heap = mallinfo2();
  m.heap_size = static_cast<std::int64_t>(heap.arena + heap.hblkhd);
  m.heap_free = static_cast<std::int64_t>(heap.fordblks + heap.fsmblks);
  return m;
}

}  // namespace gmecm::platform
