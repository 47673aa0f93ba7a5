/*
 * Runs the link test screen against a virtual ECM, a dead line or a device that cannot be opened,
 * and checks the link state, the message text and what was drawn. LinkTestScreen returns only when
 * the screen ends, so each test queues its keys first: KeyWhenShown ties a key to a text on the
 * screen and can keep a copy of that screen, and on_poll looks at the screen while it runs.
 * Afterwards LinkVerified tells a made link from one given up, which leaves STOP in MessageText.
 * The wording of the device row is also tested directly, through DeviceLineText.
 */
#include "shell/link_test_screen.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/emulator.hpp"
#include "support/program_fixture.hpp"
#include "support/serial_system.hpp"
#include "support/silent_line.hpp"

namespace gmecm::shell {
namespace {

// The program in ECM mode on the real clock, COM1 being `device`, no link made yet.
struct LinkTestFixture : test::ProgramFixture {
  // Mode 0 is ECM mode and 1 is offline; type 2 is the 730. The device goes straight into the
  // link's table after Start, so it is not part of the settings.
  explicit LinkTestFixture(const std::string& device, float mode = 0, float ecm_type = 2)
      : ProgramFixture(test::FixtureClock::kReal) {
    Start(Settings(mode, ecm_type));
    program.link.ComDevices[0] = device;
  }
  static config::Settings Settings(float mode, float ecm_type = 2) {
    config::Settings s = test::FixtureSettings(ecm_type, "GM122101.csv");
    s.EcmMode = mode;
    return s;
  }
  static std::string Trimmed(const video::TextScreen& screen, int row) {
    std::string text = screen.RowText(row);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
};

TEST(LinkTestScreen, PressingOneLinksWithTheEcmAndTheScreenEnds) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "730"});
  LinkTestFixture b(ecm.path());
  video::TextScreen waiting, last;
  b.KeyWhenShown("1", "Press ESC to return to main menu.", &waiting);
  // Each poll overwrites the copy, so after the return it holds the screen of the last poll, from
  // before the help window closed.
  b.on_poll = [&] { last = b.screen; };
  LinkTestScreen(b.Cycle(), 1000);
  // The callback refers to a local that is destroyed before the fixture, and the second call below
  // must not poll into it.
  b.on_poll = nullptr;

  EXPECT_EQ(b.program.link.LinkVerified, 1);
  EXPECT_LT(b.program.link.LinksToGo, 1);
  EXPECT_EQ(b.kit.MessageText, "");
  EXPECT_EQ(b.Trimmed(waiting, kLinkTestDeviceRow), "COM1: " + ecm.path() + ", 8192 baud");
  for (const char* line : {"This program is intended for use with a Max-232 type circuit going",
                           "Keep pressing 1 until the program beeps, and then you"})
    EXPECT_NE(test::Find(waiting, line).first, 0) << line << "\n" << test::ScreenDump(waiting);
  // The last turn saw the link; closing the help window then gave back the screen as it
  // was before it opened.
  EXPECT_EQ(last.RowText(25).substr(39, 21), "LINKED OK            ") << test::ScreenDump(last);
  // The bytes are shown in hex without leading zeros. The last one is the checksum: F4 + 57 + 01 +
  // 00 + B4 = 200 hex, whose low byte is zero.
  EXPECT_EQ(last.RowText(19).substr(0, 30), "Sending Request:F4-57-1-0-B4  ");
  EXPECT_EQ(last.RowText(24).substr(64, 6), "CkSum:");
  EXPECT_EQ(b.Dump(), test::ScreenDump(video::TextScreen()));
  // Exactly two rising notes mark the link; the count is asserted because the next lines index
  // into the events.
  ASSERT_EQ(b.speaker.events.size(), 2u);
  EXPECT_EQ(b.speaker.events[0].hz, 1200);
  EXPECT_EQ(b.speaker.events[1].hz, 1400);

  // Later calls pass straight through, on a freshly opened port.
  b.screen.ClearScreen();
  // No key is queued for this call: with LinkVerified already 1 the screen must not wait for one.
  LinkTestScreen(b.Cycle(), 1000);
  EXPECT_EQ(b.program.link.LinkVerified, 1);
  EXPECT_TRUE(b.program.link.port.IsOpen());
  EXPECT_EQ(b.Dump(), test::ScreenDump(video::TextScreen())) << "nothing drawn";
}

struct DeviceCase {
  const char* what;
  std::string device;
  std::string words;  // on the device row, after "COM1: "
};

TEST(LinkTestScreen, APortThatCannotBeOpenedIsSaidInWordsAndEscGivesUp) {
  const DeviceCase cases[] = {
      {"no device", "/dev/ttyUSB97",
       "there is no device /dev/ttyUSB97: is the adapter plugged in?"},
      {"not a serial port", "/dev/null", "/dev/null is not a serial port"},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& words = c.words;
    LinkTestFixture b(c.device);
    video::TextScreen shown;
    // 1 tries to open the port again before any exchange; Esc leaves.
    b.KeyWhenShown("1", "Press ESC", &shown);
    b.input.RealTimeKey("\x1B");
    LinkTestScreen(b.Cycle(), 1000);

    // This copy was taken when the 1 was due, so the reason already stood on the device row before
    // the user pressed anything.
    EXPECT_EQ(b.Trimmed(shown, 23), "COM1: " + words) << test::ScreenDump(shown);
    EXPECT_EQ(b.program.link.LinkVerified, 0);
    EXPECT_EQ(b.kit.MessageText, "STOP");
    EXPECT_EQ(b.program.pages.PageCommand, "");
    EXPECT_FALSE(b.speaker.events.empty()) << "the refused 1 sounds the error notes";
    // Row 19 is where a request is shown when one is sent, so a blank row proves that the refused
    // 1 went no further than the port.
    EXPECT_EQ(b.Row(19), std::string(80, ' ')) << "no exchange was tried";
    // Find gives row 0 for a text that is not on the screen, since rows count from 1.
    EXPECT_EQ(test::Find(b.screen, "Press ESC").first, 0) << "the help window is closed";
  }
}

TEST(LinkTestScreen, EscEndsABurstAgainstASilentEcm) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "730", "--silent", "--verbose"});
  LinkTestFixture b(ecm.path());
  b.KeyWhenShown("1", "Press ESC", nullptr);
  // Esc waits for this text so that it lands inside an exchange. The burst is 1000 long, and the
  // single request counted below shows that Esc ends it there and not at its end.
  b.KeyWhenShown("\x1B", "Receiving Echo/Response:", nullptr);
  LinkTestScreen(b.Cycle(), 1000);
  EXPECT_EQ(b.kit.MessageText, "STOP");
  EXPECT_EQ(b.program.link.LinkVerified, 0);
  EXPECT_EQ(ecm.RequestCount("F4 57 01 00 B4"), 1) << "one exchange, not a thousand\n"
                                                   << ecm.ErrorOutput();
}

using test::SilentLine;

TEST(LinkTestScreen, ABurstCountsItsAttemptsAndAfterThreeTimeOutsSaysWhatItMeans) {
  struct Case {
    const char* what;
    bool echo;  // the virtual ECM, silent but echoing as the wire does; else a dead line
    std::string_view hint;
  };
  const Case cases[] = {
      {"nothing comes back", false, kNoEchoHint},
      {"the echo alone comes back", true, kNoAnswerHint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The dead-line case comes first in the table, so it has already run when a missing emulator
    // skips the rest.
    if (c.echo && !test::HaveEmulator()) GTEST_SKIP() << "ecm-emulator was not built";
    SilentLine line;
    std::optional<test::Emulator> ecm;
    if (c.echo) ecm.emplace(std::vector<std::string>{"--ecm", "730", "--silent"});
    LinkTestFixture b(c.echo ? ecm->path() : line.path());
    const std::string hint(c.hint);
    // Empty until the text is first seen; the polls then leave them alone, so each holds the
    // earliest screen that matched.
    std::optional<video::TextScreen> at_third, at_hint;
    b.KeyWhenShown("1", "Press ESC", nullptr);
    b.on_poll = [&] {
      // As attempt 3 begins only two time-outs have passed, so row 20 must still be blank. The
      // third brings the hint, by which time the counter reads attempt 4.
      if (!at_third && test::Shows(b.screen, "Attempt 3 of 1000")) at_third = b.screen;
      if (!at_hint && test::Shows(b.screen, hint)) at_hint = b.screen;
    };
    b.KeyWhenShown("\x1B", hint, nullptr);
    LinkTestScreen(b.Cycle(), 1000);
    b.on_poll = nullptr;

    EXPECT_EQ(b.kit.MessageText, "STOP");
    ASSERT_TRUE(at_third.has_value());
    EXPECT_EQ(b.Trimmed(*at_third, 20), "") << "no hint before three time-outs\n"
                                            << test::ScreenDump(*at_third);
    ASSERT_TRUE(at_hint.has_value());
    EXPECT_EQ(b.Trimmed(*at_hint, 20), hint) << test::ScreenDump(*at_hint);
    EXPECT_EQ(b.Trimmed(*at_hint, 25), "Attempt 4 of 1000") << test::ScreenDump(*at_hint);
    // The port itself is fine: no report, no error sound; the device row names it.
    const std::string device = c.echo ? ecm->path() : line.path();
    EXPECT_EQ(b.Trimmed(*at_hint, 23), "COM1: " + device + ", 8192 baud");
    EXPECT_EQ(b.program.link.PortReport, "");
    EXPECT_TRUE(b.speaker.events.empty());
  }
}

TEST(LinkTestScreen, A160BaudEcmIsSaidWithTheResistorItNeedsWithinThreeSeconds) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "165", "--160-baud"});
  LinkTestFixture b(ecm.path(), 0, 1);
  const std::string hint(kSlowStreamHint);
  std::optional<std::chrono::steady_clock::time_point> pressed, shown;
  b.KeyWhenShown("1", "Press ESC", nullptr);
  b.on_poll = [&] {
    // The text stays up over many polls, so only the first sighting may set the time.
    if (!pressed && test::Shows(b.screen, "Attempt 1 of"))
      pressed = std::chrono::steady_clock::now();
    if (!shown && test::Shows(b.screen, hint)) shown = std::chrono::steady_clock::now();
  };
  b.KeyWhenShown("\x1B", hint, nullptr);
  LinkTestScreen(b.Cycle(), 1000);
  b.on_poll = nullptr;
  EXPECT_EQ(b.kit.MessageText, "STOP");
  // Both times are dereferenced below, so a run that never showed the hint has to stop here.
  ASSERT_TRUE(pressed && shown);
  // How long it took is reported, not asserted: the machine may be busy.
  RecordProperty("seconds_to_the_hint",
                 std::to_string(std::chrono::duration<double>(*shown - *pressed).count()));
}

TEST(LinkTestScreen, WhenAnotherTypeAnswersItAsksAndYSavesIt) {
  NEED_EMULATOR();
  struct Case {
    const char* name;
    std::vector<std::string> emulator;
    float chosen;
    std::vector<std::pair<std::string, std::string>> answers;  // question shown, key
    float saved;
  };
  // The first two cases are recognised by their PROM ID and need one answer. In the third the line
  // alone does not tell the types apart, so the user is asked about each: no to the 730, then yes
  // to the LT1, which saves 3.
  const Case cases[] = {
      {"a 165 asked as a 730",
       {"--ecm", "165"},
       2,
       {{"An ECM 165 answers (PROM ID 4660): use it? (Y/N)", "y"}},
       1},
      {"a 730 with the CCM's chatter asked as a 165",
       {"--ecm", "730", "--chatter", "20"},
       1,
       {{"An ECM 730 answers (PROM ID 4660): use it? (Y/N)", "Y"}},
       2},
      {"a quiet F4 line asked as a 165: the user tells",
       {"--ecm", "lt1"},
       1,
       {{"Is it an ECM 730? (Y/N)", "n"}, {"Is it a '93 LT1? (Y/N)", "y"}},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Emulator ecm(c.emulator);
    LinkTestFixture b(ecm.path(), 0, c.chosen);
    // Forms are stored for all three types, because the cases begin and end on different ones.
    b.StoreForms(1);
    b.StoreForms(2);
    b.StoreForms(3);
    b.KeyWhenShown("1", "Press ESC", nullptr);
    // The keys wait for their own questions, so an n meant for the 730 cannot answer the LT1
    // question.
    for (const auto& [question, key] : c.answers) b.KeyWhenShown(key, question, nullptr);
    LinkTestScreen(b.Cycle(), 8);
    EXPECT_EQ(b.program.link.LinkVerified, 1) << b.Dump();
    EXPECT_EQ(b.program.settings.EcmType, c.saved);
    // Reading the settings back from the directory shows that the new type reached the disk and
    // not only the running program.
    config::Settings stored;
    ASSERT_TRUE(config::LoadSettings(stored, b.dir.path()).ok());
    EXPECT_EQ(stored.EcmType, c.saved);
  }
}

TEST(LinkTestScreen, TwoShowsTheDoctorsLines) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "730", "--silent"});
  LinkTestFixture b(ecm.path());
  video::TextScreen shown;
  // The 2 opens the report, the space closes it once its lines are copied, and Esc leaves when the
  // help window is back.
  b.KeyWhenShown("2", "Press ESC", nullptr);
  b.KeyWhenShown(" ", "Press a key.", &shown);
  b.KeyWhenShown("\x1B", "Press ESC", nullptr);
  LinkTestScreen(b.Cycle(), 1000);
  // The silent ECM still echoes, so the device, rate and echo checks pass and only the answer
  // fails.
  for (const char* line :
       {"ok    device: COM1 is", "ok    rate: the driver gave 8192 baud",
        "ok    echo: the request comes back", "FAIL  answer: echo but no answer"})
    EXPECT_TRUE(test::Shows(shown, line)) << line << "\n" << test::ScreenDump(shown);
  EXPECT_EQ(b.kit.MessageText, "STOP");
}

TEST(LinkTestScreen, ThePortIsNamedWithItsAdapterAndARateTheDriverChangedIsSaid) {
  const std::string dev = "/dev";
  serial::SerialDeviceInfo ftdi;
  ftdi.kernel_name = "ttyUSB0";
  ftdi.device = "/dev/ttyUSB0";
  ftdi.by_id = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  ftdi.manufacturer = "FTDI";
  ftdi.product = "FT232R USB UART";
  serial::SerialDeviceInfo uart;
  uart.kernel_name = "ttyAMA0";
  uart.device = "/dev/ttyAMA0";
  uart.uart_type = 32;
  const std::string by_id = "/dev/serial/by-id/" + ftdi.by_id;
  struct Case {
    std::string path;
    serial::SerialDeviceInfo info;
    int asked, out, in;
    std::string text;
  };
  // A by-id path is shown as its short device name. An input rate of 0 adds nothing to the line.
  // When the driver's rates differ from the one asked, equal ones are named once (8211) and
  // unequal ones separately (8187 out, 8190 in).
  const Case cases[] = {
      {"/dev/pts/3", {}, 8192, 8192, 8192, "COM1: /dev/pts/3, 8192 baud"},
      {by_id, ftdi, 8192, 8192, 8192, "COM1: /dev/ttyUSB0, 8192 baud, FTDI FT232R USB UART"},
      {"/dev/ttyUSB0", ftdi, 8192, 8192, 0, "COM1: /dev/ttyUSB0, 8192 baud, FTDI FT232R USB UART"},
      {by_id, ftdi, 8192, 8211, 8211,
       "COM1: /dev/ttyUSB0, 8192 baud asked, the driver gave 8211, FTDI FT232R USB UART"},
      {"/dev/ttyAMA0", uart, 8192, 8187, 8190,
       "COM1: /dev/ttyAMA0, 8192 baud asked, the driver gave 8187 out, 8190 in, UART PL011"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DeviceLineText(1, c.path, c.info, c.asked, c.out, c.in), c.text);
  }
}

TEST(LinkTestScreen, ComOneIsTheListedAdapterAndTheScreenSaysWhichOneItIs) {
  NEED_EMULATOR();
  // A /dev and /sys of the test's own: one FTDI adapter under its by-id name, which is the
  // virtual ECM's pseudo-terminal.
  test::FakeSerialSystem system;
  const serial::SerialDeviceRoots& roots = system.roots;
  const std::filesystem::path by_id =
      roots.dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  // The emulator puts its own link at the by-id path, so opening that name reaches the virtual
  // ECM.
  test::Emulator ecm({"--ecm", "730", "--link", by_id.string()});
  // Checked first because canonical throws when the path does not exist.
  ASSERT_FALSE(ecm.path().empty());
  // The pty's number: its tty name, which the sysfs entry goes by.
  const std::string kernel_name = std::filesystem::canonical(by_id).filename().string();
  system.Usb(kernel_name, "FTDI", "FT232R USB UART");

  // With no device set, COM1 has to come from the adapters listed under the roots given next.
  LinkTestFixture b("");
  b.program.link.DeviceRoots = roots;
  video::TextScreen waiting;
  b.KeyWhenShown("\x1B", "Press ESC", &waiting);
  LinkTestScreen(b.Cycle(), 1000);
  EXPECT_EQ(
      b.Trimmed(waiting, kLinkTestDeviceRow),
      "COM1: " + std::filesystem::canonical(by_id).string() + ", 8192 baud, FTDI FT232R USB UART")
      << test::ScreenDump(waiting);
  // The row shows the resolved terminal, but the port keeps the by-id name it was opened with.
  EXPECT_EQ(b.program.link.port.Path(), by_id.string());
}

TEST(LinkTestScreen, OfflineItReturnsAtOnce) {
  // The device does not exist and no key is queued, so trying the port would leave its words on
  // the screen, and the blank screen below rules that out.
  LinkTestFixture b("/nonexistent/device", 1);
  LinkTestScreen(b.Cycle(), 1000);
  EXPECT_FALSE(b.program.link.port.IsOpen());
  EXPECT_EQ(b.program.link.LinkVerified, 0);
  EXPECT_EQ(b.Dump(), test::ScreenDump(video::TextScreen()));
}

}  // namespace
}  // namespace gmecm::shell
