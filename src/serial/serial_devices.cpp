#include "serial/serial_devices.hpp"

#include <fcntl.h>
#include <linux/serial.h>
#include <linux/serial_core.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>

namespace gmecm::serial {

namespace fs = std::filesystem;

namespace {

// "ttyUSB10" sorts after "ttyUSB2".
bool NumberedLess(const std::string& a, const std::string& b) {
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
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
      names.push_back(name);
  }
  std::sort(names.begin(), names.end(), NumberedLess);
  return names;
}

// A ttyS or ttyAMA port counts when a driver owns it and the UART type is known. The type is in
// sysfs for everyone to read; without it, ask the device.
bool RealUart(const SerialDeviceRoots& roots, const std::string& name) {
  const fs::path sys_tty = roots.sys / "class" / "tty" / name;
  std::error_code ec;
  if (!fs::exists(sys_tty / "device" / "driver", ec)) return false;
  std::ifstream type_file(sys_tty / "type");
  int type = -1;
  if (type_file >> type) return type != PORT_UNKNOWN;
  const int fd = open((roots.dev / name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  serial_struct info{};
  const bool known = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  close(fd);
  return known;
}

// The first line of a sysfs attribute, without its line end; empty when there is none.
std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// The USB device above a tty's device: the first of its parents with a vendor ID (the
// interface of a ttyACM is one up, the usb-serial port of a ttyUSB two). Its strings may be
// missing; the hubs above it are not the adapter.
void ReadUsbStrings(const fs::path& sys_tty, SerialDeviceInfo& info) {
  std::error_code ec;
  fs::path dir = fs::canonical(sys_tty / "device", ec);
  for (int up = 0; !ec && up < 4 && !dir.empty(); ++up, dir = dir.parent_path()) {
    if (ReadAttribute(dir / "idVendor").empty()) continue;
    info.product = ReadAttribute(dir / "product");
    info.manufacturer = ReadAttribute(dir / "manufacturer");
    return;
  }
}

// The by-id name that leads to `target`, if any.
std::string ByIdNameOf(const SerialDeviceRoots& roots, const fs::path& target) {
  std::error_code ec;
  for (fs::directory_iterator it(roots.dev / "serial" / "by-id", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code resolve;
    if (fs::canonical(it->path(), resolve) == target && !resolve)
      return it->path().filename().string();
  }
  return {};
}

std::string_view UartName(int type) {
  switch (type) {
    case PORT_8250:
      return "8250";
    case PORT_16450:
      return "16450";
    case PORT_16550:
      return "16550";
    case PORT_16550A:
      return "16550A";
    case PORT_16750:
      return "16750";
    case PORT_AMBA:
      return "PL011";
    default:
      return {};
  }
}

}  // namespace

SerialDeviceInfo DescribeSerialDevice(const std::string& path, const SerialDeviceRoots& roots) {
  SerialDeviceInfo info;
  std::error_code ec;
  const fs::path target = fs::canonical(path, ec);
  if (ec) return info;
  info.kernel_name = target.filename().string();
  info.device = target.string();
  const fs::path given(path);
  info.by_id = given.parent_path() == roots.dev / "serial" / "by-id" ? given.filename().string()
                                                                     : ByIdNameOf(roots, target);
  const fs::path sys_tty = roots.sys / "class" / "tty" / info.kernel_name;
  ReadUsbStrings(sys_tty, info);
  if (info.product.empty()) {
    const std::string type = ReadAttribute(sys_tty / "type");
    if (!type.empty() && std::all_of(type.begin(), type.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c)) != 0;
        }))
      info.uart_type = std::stoi(type);
  }
  return info;
}

std::string AdapterText(const SerialDeviceInfo& info) {
  if (!info.product.empty()) {
    // "FTDI FT232R USB UART"; a product that names its maker already stays as it is.
    if (info.manufacturer.empty() || info.product.find(info.manufacturer) != std::string::npos)
      return info.product;
    return info.manufacturer + " " + info.product;
  }
  if (!info.by_id.empty()) return info.by_id;
  if (info.uart_type > PORT_UNKNOWN) {
    const std::string_view name = UartName(info.uart_type);
    return name.empty() ? "UART type " + std::to_string(info.uart_type)
                        : "UART " + std::string(name);
  }
  return {};
}

std::string ShownDevice(const std::string& path, const SerialDeviceInfo& info) {
  if (!info.by_id.empty() && !info.device.empty() &&
      fs::path(path).filename().string() == info.by_id)
    return info.device;
  return path;
}

std::vector<std::string> ListSerialDevices(const SerialDeviceRoots& roots) {
  std::vector<std::string> devices;
  std::set<fs::path> seen;
  auto add = [&](const fs::path& path) {
    std::error_code ec;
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
  std::sort(ids.begin(), ids.end());
  for (const std::string& id : ids) add(by_id / id);

  for (std::string_view prefix : {"ttyUSB", "ttyACM"})
    for (const std::string& name : NamesStartingWith(roots.dev, prefix)) add(roots.dev / name);
  for (std::string_view prefix : {"ttyAMA", "ttyS"})
    for (const std::string& name : NamesStartingWith(roots.dev, prefix))
      if (RealUart(roots, name)) add(roots.dev / name);
  return devices;
}

std::string SerialDeviceForPort(int port, const std::array<std::string, 4>& configured,
                                const SerialDeviceRoots& roots) {
  if (port < 1 || port > 4) return {};
  const std::string& given = configured[static_cast<std::size_t>(port - 1)];
  if (!given.empty()) return given;
  const std::vector<std::string> devices = ListSerialDevices(roots);
  const auto index = static_cast<std::size_t>(port - 1);
  return index < devices.size() ? devices[index] : std::string();
}

}  // namespace gmecm::serial
