/*
 * Lists the serial devices in a fixed order of groups and picks one by port number. Names are
 * gathered from the device folder, ttyS names must first pass RealUart, and a path that resolves
 * to a device already listed is dropped. Nothing is kept between calls, so a port number can mean
 * another device after one is plugged in or removed.
 */
#include "platform/serial_devices.hpp"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>

namespace gmecm::platform {

namespace fs = std::filesystem;

namespace {

// "ttyUSB10" sorts after "ttyUSB2".
bool NumberedLess(const std::string& a, const std::string& b) {
  // Splits off the trailing digits, so "ttyUSB10" compares as ("ttyUSB", 10). A name without
  // digits gets -1 and sorts before number 0.
  auto split = [](const std::string& s) {
    std::size_t i = s.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
    const long number = i < s.size() ? std::stol(s.substr(i)) : -1;
    return std::make_pair(s.substr(0, i), number);
  };
  return split(a) < split(b);
}

std::vector<std::string> NamesStartingWith(const fs::path& dir, std::string_view prefix) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that is missing or cannot be read sets the error code and ends the loop instead of
  // throwing.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
      names.push_back(name);
  }
  std::sort(names.begin(), names.end(), NumberedLess);
  return names;
}

// A ttyS port counts when a driver owns it and the UART type is known. The type is in
// sysfs for everyone to read; without it, ask the device.
bool RealUart(const SerialDeviceRoots& roots, const std::string& name) {
  const fs::path sys_tty = roots.sys / "class" / "tty" / name;
  std::error_code ec;
  if (!fs::exists(sys_tty / "device" / "driver", ec)) return false;
  std::ifstream type_file(sys_tty / "type");
  int type = -1;
  if (type_file >> type) return type != PORT_UNKNOWN;
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
  // becoming the controlling terminal.
  const int fd = open((roots.dev / name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  serial_struct info{};
  const bool known = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  close(fd);
  return known;
}

}  // namespace

std::vector<std::string> ListSerialDevices(const SerialDeviceRoots& roots) {
  std::vector<std::string> devices;
  std::set<fs::path> seen;
  auto add = [&](const fs::path& path) {
    std::error_code ec;
    // Resolving links gives every name of a device the same key. A by-id link to ttyUSB0 is added
    // first, so ttyUSB0 itself is refused later, while the list keeps the link's path.
    fs::path target = fs::canonical(path, ec);
    if (ec) return;  // a by-id name whose device has just gone
    if (!seen.insert(target).second) return;
    devices.push_back(path.string());
  };

  const fs::path by_id = roots.dev / "serial" / "by-id";
  std::vector<std::string> ids;
  std::error_code ec;
  for (fs::directory_iterator it(by_id, ec), end; !ec && it != end; it.increment(ec))
    ids.push_back(it->path().filename().string());
  // Directory entries come in no particular order; sorting keeps the port numbers stable.
  std::sort(ids.begin(), ids.end());
  for (const std::string& id : ids) add(by_id / id);

  for (std::string_view prefix : {"ttyUSB", "ttyACM"})
    for (const std::string& name : NamesStartingWith(roots.dev, prefix)) add(roots.dev / name);
  for (const std::string& name : NamesStartingWith(roots.dev, "ttyS"))
    if (RealUart(roots, name)) add(roots.dev / name);
  return devices;
}

std::string SerialDeviceForPort(int port, const std::array<std::string, 4>& configured,
                                const SerialDeviceRoots& roots) {
  if (port < 1 || port > 4) return {};
  const std::string& given = configured[static_cast<std::size_t>(port - 1)];
  // A configured path is returned unchecked. It does not shift the others: port 2 still means the
  // second listed device when port 1 is configured.
  if (!given.empty()) return given;
  const std::vector<std::string> devices = ListSerialDevices(roots);
  const auto index = static_cast<std::size_t>(port - 1);
  return index < devices.size() ? devices[index] : std::string();
}

}  // namespace gmecm::platform
