#include "serial/serial_port.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "serial/serial_devices.hpp"
#include "support/pty.hpp"
#include "support/qemu_user.hpp"
#include "support/serial_system.hpp"
#include "support/steady_time.hpp"
#include "support/temp_dir.hpp"

namespace gmecm::serial {
namespace {

namespace fs = std::filesystem;
using gmecm::test::TempDir;
using gmecm::test::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// The far side of a serial line: a pseudo-terminal master.
class FarEnd {
 public:
  FarEnd() {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) std::abort();
    path_ = ptsname(fd_);
  }
  ~FarEnd() { Hangup(); }
  const std::string& path() const { return path_; }
  void Send(const Bytes& bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What arrived within `wait_ms` of the last byte.
  Bytes Receive(std::size_t count, int wait_ms = 2000) {
    Bytes got;
    while (got.size() < count) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, wait_ms) <= 0) break;
      std::uint8_t buf[256];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }
  void Hangup() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

// Reads `count` bytes through the port's own wait, as the link does.
Bytes ReadThroughPort(SerialPort& port, std::size_t count) {
  Bytes got;
  for (int polls = 0; got.size() < count && polls < 2000; ++polls) {
    if (port.BytesWaiting() > 0) {
      got.push_back(static_cast<std::uint8_t>(port.ReadByte()));
    } else {
      port.WaitReadable(1);
    }
  }
  return got;
}

TEST(SerialPort, RunsAnyRateRawBothWays) {
  SKIP_UNDER_QEMU_USER("no termios2 (TCGETS2, TCSETS2) on a pseudo-terminal");
  // Control characters, flow-control bytes, line ends and the top bit are all data.
  const Bytes every_kind = {0x11, 0x13, 0x0D, 0x0A, 0x03, 0x1A, 0x7F, 0x00, 0xFF, 0x80, 0x1B};
  for (int baud : {8192, 6784, 9600}) {
    SCOPED_TRACE(baud);
    FarEnd far;
    SerialPort port;
    ASSERT_TRUE(port.Open(far.path(), baud)) << port.ErrorMessage();
    EXPECT_EQ(port.ActualBaud(), baud);
    EXPECT_TRUE(port.SetCarrierCheck(false));
    far.Send(every_kind);
    EXPECT_EQ(ReadThroughPort(port, every_kind.size()), every_kind);
    for (std::uint8_t b : every_kind) ASSERT_TRUE(port.WriteByte(b));
    EXPECT_EQ(far.Receive(every_kind.size()), every_kind);
  }
}

TEST(SerialPort, OpeningAgainStartsFreshAndForgetsUnreadBytes) {
  SKIP_UNDER_QEMU_USER("no termios2 (TCGETS2, TCSETS2) on a pseudo-terminal");
  FarEnd far;
  SerialPort port;
  ASSERT_TRUE(port.Open(far.path(), 8192));
  far.Send({1, 2, 3});
  ASSERT_TRUE(port.WaitReadable(2000));
  ASSERT_EQ(port.ReadByte(), 1);
  // Reopened while open, as the link-test screen does; the rest must be gone.
  ASSERT_TRUE(port.Open(far.path(), 8192)) << port.ErrorMessage();
  EXPECT_FALSE(port.WaitReadable(20));
  EXPECT_EQ(port.ReadByte(), -1);
  far.Send({9});
  EXPECT_EQ(ReadThroughPort(port, 1), Bytes{9});
  // Closed and opened again: the exclusive claim of the first open must not keep it out.
  port.Close();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(port.Open(far.path(), 8192)) << port.ErrorMessage();
}

TEST(SerialPort, HoldsWhatArrivesWhileNobodyReads) {
  SKIP_UNDER_QEMU_USER("no termios2 (TCGETS2, TCSETS2) on a pseudo-terminal");
  // A whole memory-dump reply plus its echo arrives before the first read.
  FarEnd far;
  SerialPort port;
  ASSERT_TRUE(port.Open(far.path(), 8192));
  Bytes burst(32);
  for (std::size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<std::uint8_t>(i * 7);
  far.Send(burst);
  ASSERT_TRUE(test::WaitUntil([&] { return test::BytesQueued(port.Descriptor()) == 32; }, 2000))
      << "the burst is in before the first read";
  EXPECT_EQ(ReadThroughPort(port, burst.size()), burst);
}

// The reply's wait sleeps until the bytes it still needs are in: with a wake count of n
// the port is readable only once n bytes came (reads still give what is there), a fresh
// open wakes on one byte again, and a frame goes out whole. (The wait that must not wake
// is tried once the four bytes are in, so that bytes late on the line cannot pass it.)
TEST(SerialPort, AWakeCountHoldsTheWaitUntilThatManyBytesCame) {
  SKIP_UNDER_QEMU_USER("no termios2 (TCGETS2, TCSETS2) on a pseudo-terminal");
  FarEnd far;
  SerialPort port;
  ASSERT_TRUE(port.Open(far.path(), 8192));
  ASSERT_TRUE(port.SetWakeCount(5));
  far.Send({1, 2, 3, 4});
  ASSERT_TRUE(test::WaitUntil([&] { return test::BytesQueued(port.Descriptor()) == 4; }, 2000))
      << test::BytesQueued(port.Descriptor()) << " bytes came";
  EXPECT_FALSE(port.WaitReadable(20)) << "four bytes of five";
  far.Send({5});
  ASSERT_TRUE(port.WaitReadable(2000));
  EXPECT_EQ(port.TakeIn(), 5);
  EXPECT_EQ(ReadThroughPort(port, 5), (Bytes{1, 2, 3, 4, 5}));

  ASSERT_TRUE(port.SetWakeCount(1));
  far.Send({6});
  EXPECT_TRUE(port.WaitReadable(2000));
  EXPECT_EQ(port.ReadByte(), 6);

  ASSERT_TRUE(port.SetWakeCount(10));
  ASSERT_TRUE(port.Open(far.path(), 8192));
  far.Send({7});
  EXPECT_TRUE(port.WaitReadable(2000)) << "a fresh open wakes on one byte";
  EXPECT_EQ(port.ReadByte(), 7);

  const Bytes frame = {0xF4, 0x57, 0x01, 0x00, 0xB4};
  ASSERT_TRUE(port.WriteBytes(frame));
  EXPECT_EQ(far.Receive(frame.size()), frame);
}

TEST(SerialPort, HangupIsReportedAndThePortClosesItself) {
  SKIP_UNDER_QEMU_USER("no termios2 (TCGETS2, TCSETS2) on a pseudo-terminal");
  struct Case {
    const char* name;
    bool (*notice)(SerialPort&);
  };
  const Case cases[] = {
      {"waiting", [](SerialPort& p) { return p.WaitReadable(1000) || p.BytesWaiting() > 0; }},
      {"bytes waiting", [](SerialPort& p) { return p.BytesWaiting() > 0; }},
      {"writing", [](SerialPort& p) { return p.WriteByte(0x55); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FarEnd far;
    SerialPort port;
    ASSERT_TRUE(port.Open(far.path(), 8192));
    far.Hangup();
    EXPECT_FALSE(c.notice(port));
    EXPECT_TRUE(port.Disconnected());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Descriptor(), -1);
    EXPECT_EQ(port.ErrorMessage(), far.path() + " was disconnected");
    // Later calls fail quietly and keep the report.
    EXPECT_FALSE(port.WriteByte(0x55));
    EXPECT_EQ(port.ReadByte(), -1);
    EXPECT_TRUE(port.Disconnected());
  }
}

TEST(SerialPort, OpenFailuresSayWhatIsWrongInPlainWords) {
  SKIP_UNDER_QEMU_USER("no termios2 (TCGETS2, TCSETS2) on a pseudo-terminal");
  TempDir dir;
  WriteBytes(dir / "plain.bin", {1, 2});
  fs::create_directory(dir / "folder");
  FarEnd far;
  struct Case {
    std::string path;
    int baud;
    SerialError kind;
    std::string message;
  };
  const std::string missing = (dir / "ttyUSB7").string();
  const std::string plain = (dir / "plain.bin").string();
  const std::string folder = (dir / "folder").string();
  const Case cases[] = {
      {missing, 8192, SerialError::kNotFound,
       "there is no device " + missing + ": is the adapter plugged in?"},
      {"/dev/null", 8192, SerialError::kNotSerial, "/dev/null is not a serial port"},
      {plain, 8192, SerialError::kNotSerial, plain + " is not a serial port"},
      {folder, 8192, SerialError::kNotSerial, folder + " is not a serial port"},
      {far.path(), 0, SerialError::kBadRate,
       "the driver of " + far.path() + " refused the baud rate (0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SerialPort port;
    EXPECT_FALSE(port.Open(c.path, c.baud));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Error(), c.kind);
    EXPECT_EQ(port.ErrorMessage(), c.message);
  }
  // A failed open leaves the device free for the next try.
  SerialPort port;
  EXPECT_TRUE(port.Open(far.path(), 8192)) << port.ErrorMessage();
  EXPECT_EQ(port.Error(), SerialError::kNone);
  EXPECT_EQ(port.ErrorMessage(), "");
}

TEST(SerialPort, ErrorTextsTellTheUserWhatToDo) {
  // Kinds that a test cannot bring about as root: permissions and the exclusive claim.
  struct Case {
    SerialError kind;
    int error_number;
    std::string text;
  };
  const Case cases[] = {
      {SerialError::kAccessDenied, EACCES,
       "/dev/ttyUSB0 may not be opened: you are not in the dialout group: "
       "sudo usermod -aG dialout $USER, then log in again"},
      {SerialError::kBusy, EBUSY, "/dev/ttyUSB0 is in use by another program"},
      {SerialError::kBadRate, EINVAL, "the driver of /dev/ttyUSB0 refused the baud rate"},
      {SerialError::kNone, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SerialErrorText(c.kind, c.error_number, "/dev/ttyUSB0"), c.text);
}

using FakeSystem = test::FakeSerialSystem;

TEST(SerialDevices, ListsStableNamesFirstThenAdaptersThenRealUarts) {
  FakeSystem sys;
  for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB10", "ttyUSB2", "ttyACM0"})
    sys.Device(name);
  sys.ById("usb-FTDI_FT232R_B-if00-port0", "ttyUSB1");
  sys.ById("usb-Prolific_PL2303_A-if00-port0", "ttyUSB10");
  sys.Uart("ttyS0", 4);
  sys.Uart("ttyS1", 0);         // no UART behind it
  sys.Uart("ttyS2", 4, false);  // no driver
  sys.Uart("ttyS10", 14);
  sys.Uart("ttyAMA0", 32);  // a board's own UART
  sys.Uart("ttyAMA1", 0);
  sys.Device("tty0");
  sys.Device("ttyprintk");
  const fs::path dev = sys.roots.dev;
  const std::vector<std::string> expected = {
      (dev / "serial/by-id/usb-FTDI_FT232R_B-if00-port0").string(),
      (dev / "serial/by-id/usb-Prolific_PL2303_A-if00-port0").string(),
      (dev / "ttyUSB0").string(),
      (dev / "ttyUSB2").string(),
      (dev / "ttyACM0").string(),
      (dev / "ttyAMA0").string(),
      (dev / "ttyS0").string(),
      (dev / "ttyS10").string(),
  };
  EXPECT_EQ(ListSerialDevices(sys.roots), expected);
}

TEST(SerialDevices, APortTakesItsOptionOrTheNthDevice) {
  FakeSystem sys;
  sys.Device("ttyUSB0");
  sys.Uart("ttyS0", 4);
  const std::array<std::string, 4> options = {"", "/dev/pts/7", "", ""};
  struct Case {
    int port;
    std::string device;
  };
  const Case cases[] = {
      {1, (sys.roots.dev / "ttyUSB0").string()},
      {2, "/dev/pts/7"},
      {3, ""},  // port 3 takes the third listed device: there is none
      {4, ""},
      {0, ""},
      {5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(SerialDeviceForPort(c.port, options, sys.roots), c.device);
  }
  // With nothing on the system at all.
  FakeSystem empty;
  EXPECT_EQ(SerialDeviceForPort(1, {}, empty.roots), "");
}

TEST(SerialDevices, EachDeviceIsNamedWithItsAdapter) {
  FakeSystem sys;
  sys.Usb("ttyUSB0", "FTDI", "FT232R USB UART", 2);
  sys.ById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
  sys.Usb("ttyUSB1", "FTDI", "FTDI USB Serial Converter", 2);
  sys.Usb("ttyACM0", "", "CDC Serial", 1);
  sys.Usb("ttyACM1", "", "", 1);  // no strings: not the hub's either
  sys.Device("ttyUSB2");          // no sysfs entry: the by-id name is all there is
  sys.ById("usb-1a86_USB2.0-Ser_-if00-port0", "ttyUSB2");
  sys.Uart("ttyS0", 4);
  sys.Uart("ttyS5", 99);
  sys.Uart("ttyAMA0", 32);
  const FarEnd pty;
  const fs::path dev = sys.roots.dev;
  const std::string ftdi_by_id =
      (dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  struct Case {
    std::string path;
    std::string adapter;
    std::string shown;
  };
  const Case cases[] = {
      {ftdi_by_id, "FTDI FT232R USB UART", dev / "ttyUSB0"},
      {dev / "ttyUSB0", "FTDI FT232R USB UART", dev / "ttyUSB0"},
      {dev / "ttyUSB1", "FTDI USB Serial Converter", dev / "ttyUSB1"},
      {dev / "ttyACM0", "CDC Serial", dev / "ttyACM0"},
      {dev / "ttyACM1", "", dev / "ttyACM1"},
      {dev / "serial/by-id/usb-1a86_USB2.0-Ser_-if00-port0", "usb-1a86_USB2.0-Ser_-if00-port0",
       dev / "ttyUSB2"},
      {dev / "ttyUSB2", "usb-1a86_USB2.0-Ser_-if00-port0", dev / "ttyUSB2"},
      {dev / "ttyS0", "UART 16550A", dev / "ttyS0"},
      {dev / "ttyS5", "UART type 99", dev / "ttyS5"},
      {dev / "ttyAMA0", "UART PL011", dev / "ttyAMA0"},
      {pty.path(), "", pty.path()},
      {dev / "ttyUSB7", "", dev / "ttyUSB7"},  // not there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const SerialDeviceInfo info = DescribeSerialDevice(c.path, sys.roots);
    EXPECT_EQ(AdapterText(info), c.adapter);
    EXPECT_EQ(ShownDevice(c.path, info), c.shown);
  }
}

// The latency_timer file of a usb-serial device in a sysfs of our own.
struct LatencyFile {
  TempDir dir;
  fs::path file = dir / "bus/usb-serial/devices/ttyUSB0/latency_timer";
  explicit LatencyFile(const std::string& now) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << now;
  }
  std::string Read() const {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return text;
  }
};

TEST(SerialLatency, WithoutTheDriversFlagTheTimerIsWrittenDownToOneMillisecond) {
  // A pseudo-terminal has no TIOCSSERIAL: the flag is not taken, the file is the way.
  const FarEnd pty;
  const int fd = open(pty.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct Case {
    std::string now;
    bool lowered;
    std::string after;
  };
  const Case cases[] = {
      {"16\n", true, "1"},
      {"1\n", false, "1"},
      {"0\n", false, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    LatencyFile timer(c.now);
    const LatencyResult result = LowerLatency(fd, "ttyUSB0", timer.dir.path());
    EXPECT_FALSE(result.flag_set);
    EXPECT_EQ(result.timer_lowered, c.lowered);
    EXPECT_EQ(timer.Read(), c.after);
  }
  // No such file (not a usb-serial device): nothing done, nothing said.
  LatencyFile elsewhere("16\n");
  const LatencyResult none = LowerLatency(fd, "ttyS0", elsewhere.dir.path());
  EXPECT_FALSE(none.flag_set || none.timer_lowered);
  EXPECT_EQ(elsewhere.Read(), "16");
  close(fd);
}

TEST(SerialLatency, APortWhoseDriverRefusesTheFlagOpensWithoutAMessage) {
  SKIP_UNDER_QEMU_USER("no termios2 (TCGETS2, TCSETS2) on a pseudo-terminal");
  const FarEnd far;
  FakeSystem sys;
  SerialPort port;
  ASSERT_TRUE(port.Open(far.path(), 8192, sys.roots)) << port.ErrorMessage();
  EXPECT_EQ(port.Error(), SerialError::kNone);
  EXPECT_EQ(port.ErrorMessage(), "");
  EXPECT_FALSE(port.Latency().flag_set);
  EXPECT_FALSE(port.Latency().timer_lowered);
  EXPECT_EQ(port.ActualBaud(), 8192);
  EXPECT_EQ(port.ActualInputBaud(), 8192);
  ASSERT_TRUE(port.WriteByte(0x55));
}

}  // namespace
}  // namespace gmecm::serial
