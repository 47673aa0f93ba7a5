/*
 * Builds small dev and sys trees in a temporary directory out of empty files, symlinks and
 * one-line text files. The constructor lays down the directories that the later calls put their
 * entries into, and both ways of adding a tty go through Device for its node. A name can be given
 * to Uart or to Usb, not to both, as each makes its own "device" entry for the tty.
 */
#include "support/serial_system.hpp"

#include <fstream>

namespace gmecm::test {

namespace fs = std::filesystem;

FakeSerialSystem::FakeSerialSystem() {
  fs::create_directories(roots.dev / "serial" / "by-id");
  fs::create_directories(roots.sys / "class" / "tty");
}

void FakeSerialSystem::Device(const std::string& name) const {
  WriteBytes(roots.dev / name, {});
}

void FakeSerialSystem::ById(const std::string& id, const std::string& target) const {
  // The link is relative to its own directory: from dev/serial/by-id, "../../ttyUSB0" leads to
  // dev/ttyUSB0, whether or not that node exists yet.
  fs::create_symlink("../../" + target, roots.dev / "serial" / "by-id" / id);
}

void FakeSerialSystem::Uart(const std::string& name, int type, bool driver) const {
  Device(name);
  const fs::path tty = roots.sys / "class" / "tty" / name;
  fs::create_directories(tty / "device");
  if (driver) fs::create_directory(tty / "device" / "driver");
  std::ofstream(tty / "type") << type << "\n";
}

void FakeSerialSystem::Usb(const std::string& name, const std::string& manufacturer,
                           const std::string& product, int up) const {
  if (!fs::exists(roots.dev / name)) Device(name);
  const fs::path usb = roots.sys / "devices" / "usb1" / ("1-" + name);
  fs::path device = usb / (name + ":1.0");
  // For ttyUSB0, 2 gives 1-ttyUSB0/ttyUSB0:1.0/ttyUSB0; other values stop at the interface
  // directory.
  if (up == 2) device /= name;
  fs::create_directories(device);
  std::ofstream(usb / "idVendor") << "0403\n";
  // The root hub above it has strings of its own, which are not the adapter's.
  std::ofstream(usb.parent_path() / "idVendor") << "1d6b\n";
  std::ofstream(usb.parent_path() / "product") << "xHCI Host Controller\n";
  if (!manufacturer.empty()) std::ofstream(usb / "manufacturer") << manufacturer << "\n";
  if (!product.empty()) std::ofstream(usb / "product") << product << "\n";
  fs::create_directories(roots.sys / "class" / "tty" / name);
  fs::create_directory_symlink(device, roots.sys / "class" / "tty" / name / "device");
}

}  // namespace gmecm::test
