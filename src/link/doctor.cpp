/*
 * Checks the path from the serial port to the ECM's data step by step and hands a verdict line to
 * the caller after each step. Run goes from the port through the line's echo and the type that
 * answers to a timed count of packs, and a failed step ends the list because the later ones build
 * on it. What the line carries gathers in link.Signs, first while listening and then during the
 * exchanges, and both the choice of type and the chatter check read it. The profile that Answer
 * returns, which may differ from the settings' type, is the one the remaining checks use.
 */
#include "link/doctor.hpp"

#include <cstdio>
#include <string>

#include "serial/serial_devices.hpp"
#include "uikit/number_text.hpp"

namespace gmecm::link {
namespace {

constexpr int kWantedBaud = 8192;
// Exchanges the echo and answer checks make as each type.
constexpr int kTries = 2;
// Below this share of the wire the pack rate is worth a note.
constexpr double kSlowShare = 0.8;
// How long the line is listened to before the first request: longer than a 160-baud
// frame's first 40 bits and than the others' idle gap.
constexpr std::int64_t kListenMicros = 400'000;
constexpr int kListenPollMs = 20;

// Text longer than 31 characters is cut, not overrun. Fixed(12.84, 1) gives "12.8".
std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string ChatterWords(ChatterKind kind) {
  switch (kind) {
    case ChatterKind::kCcm:
      return "the Corvette's CCM talks on the line";
    case ChatterKind::kFBody:
      return "the body modules talk on the line";
    // Also reached with kNone: Chatter can pass it when HandlesChatter holds although no kind has
    // been recognised.
    default:
      return "other modules talk on the line";
  }
}

class Doctor {
 public:
  Doctor(LinkContext& c, const std::function<void(const DoctorLine&)>& say) : c_(c), say_(say) {}

  DoctorResult Run(double pack_seconds) {
    // The order matters: Device opens the port whose rates Rate reads back. An early return leaves
    // data_flows false, since Packs alone sets it. Latency has no say in whether the run goes on.
    if (!Device() || !Rate()) return result_;
    Latency();
    const decode::EcmProfile* ecm = Answer();
    if (ecm == nullptr || !Chatter(*ecm)) return result_;
    Packs(*ecm, pack_seconds);
    ReleaseBus(c_.link);
    return result_;
  }

 private:
  void Say(DoctorVerdict verdict, const char* check, const std::string& words) {
    say_({verdict, check, words});
  }

  bool Device() {
    if (!OpenPort(c_)) {
      Say(DoctorVerdict::kFail, "device", c_.link.PortReport);
      return false;
    }
    Listen();
    Say(DoctorVerdict::kOk, "device",
        "COM" + std::to_string(uikit::RoundToInt(c_.settings.ComPort)) + " is " +
            c_.link.port.Path() + " and opens");
    return true;
  }

  // What the line carries before anything is asked: other modules' frames, a 160-baud
  // stream.
  void Listen() {
    serial::SerialPort& port = c_.link.port;
    os::Clock& clock = c_.kit.clock;
    const std::int64_t start = clock.MonotonicMicros();
    // The wait is cut into 20 ms pieces so that a silent line still ends the loop on time. The
    // bytes are taken off the port here, so they feed the signs and are not left for the first
    // request's exchange.
    while (clock.MonotonicMicros() - start < kListenMicros) {
      port.WaitReadable(kListenPollMs);
      while (port.BytesWaiting() > 0)
        c_.link.Signs.Feed(static_cast<std::uint8_t>(port.ReadByte()));
    }
  }

  bool Rate() {
    const serial::SerialPort& port = c_.link.port;
    const int out = port.ActualBaud(), in = port.ActualInputBaud();
    // An input rate of 0 is let pass; any other must equal the output rate, so 8192 out with 9600
    // in fails.
    if (out == kWantedBaud && (in == 0 || in == out)) {
      Say(DoctorVerdict::kOk, "rate", "the driver gave 8192 baud");
      return true;
    }
    Say(DoctorVerdict::kFail, "rate",
        "8192 baud asked, the driver gave " + std::to_string(out) +
            ": use an adapter whose driver takes 8192 baud (FTDI, PL2303 HX, CH340)");
    return false;
  }

  void Latency() {
    const serial::SerialPort& port = c_.link.port;
    const serial::LatencyResult latency = port.Latency();
    const serial::SerialDeviceInfo info =
        serial::DescribeSerialDevice(port.Path(), c_.link.DeviceRoots);
    // The flag is tested before the timer, and the device's name only when neither was set, so a
    // ttyUSB adapter that already hands bytes over quickly gets no advice. The worst verdict here
    // is a note.
    if (latency.flag_set) {
      Say(DoctorVerdict::kOk, "latency", "the adapter hands bytes over at once (low latency)");
    } else if (latency.timer_lowered) {
      Say(DoctorVerdict::kOk, "latency", "the adapter's latency timer is at 1 ms");
    } else if (info.kernel_name.starts_with("ttyUSB")) {
      Say(DoctorVerdict::kNote, "latency",
          "the adapter may hold bytes back for 16 ms: as root, echo 1 > "
          "/sys/bus/usb-serial/devices/" +
              info.kernel_name + "/latency_timer");
    } else {
      Say(DoctorVerdict::kOk, "latency", "this port has no latency timer to lower");
    }
  }

  // The echo and answer checks; the type that answers, or nullptr.
  const decode::EcmProfile* Answer() {
    const decode::EcmProfile* chosen = decode::FindEcmProfile(c_.settings.EcmType);
    bool echo = false;
    // A good pack on the first try ends the tries. The echo flag is raised even when no good pack
    // comes, which lets the lines below tell a dead wire from a silent ECM.
    if (chosen != nullptr && AnswersAs(c_, *chosen, kTries, &echo)) {
      Say(DoctorVerdict::kOk, "echo", "the request comes back");
      EcmFinding as_chosen{chosen, true, PromId(), true};
      bool certain = false;
      const decode::EcmProfile& by_signs = F4TypeBySigns(c_.link, certain);
      // The types of one dialect answer the same request, so a good answer does not prove the
      // chosen type. With the 730 chosen and F-body chatter on the line, the signs give the LT1
      // and the checks go on with it. A type of another dialect keeps its own finding, because its
      // MessageId differs. The last test compares addresses, so both lookups must give the same
      // profile object for a type.
      if (chosen->MessageId == by_signs.MessageId && certain && &by_signs != chosen) {
        as_chosen.ecm = &by_signs;
        result_.found = as_chosen;
        Say(DoctorVerdict::kNote, "answer",
            "The ECM answers as the " + std::string(chosen->Name) +
                " of the settings, but the line shows a " + std::string(by_signs.Name) + " car (" +
                ChatterWords(c_.link.Signs.Chatter()) + "): choose " + std::string(by_signs.Name) +
                " in the settings");
        return &by_signs;
      }
      Say(DoctorVerdict::kOk, "answer", FindingText(as_chosen));
      return chosen;
    }
    EcmFinding found;
    // A 160-baud stream makes the search pointless, so found stays empty. Otherwise the chosen
    // type's dialect, just tried, is passed over; with no chosen type both dialects are tried.
    if (!c_.link.Signs.SlowStream()) found = FindAnsweringEcm(c_, chosen, kTries);
    echo = echo || found.echo;
    if (!echo) {
      Say(DoctorVerdict::kFail, "echo",
          "nothing comes back: wrong port, or the adapter is not wired to ALDL pin M (ECM "
          "730, '93 LT1) or E (ECM 165), with ground on pin A");
      return nullptr;
    }
    Say(DoctorVerdict::kOk, "echo", "the request comes back");
    // Tested before found.ecm: the search skipped above leaves that null, and the user would be
    // sent to the ignition instead of the resistor.
    if (c_.link.Signs.SlowStream()) {
      Say(DoctorVerdict::kFail, "answer",
          "The ECM talks at 160 baud: fit the 10k resistor across ALDL pins A and B");
      return nullptr;
    }
    if (found.ecm == nullptr) {
      Say(DoctorVerdict::kFail, "answer",
          "echo but no answer: turn the ignition on; an ECM 165 needs the 10k resistor "
          "across ALDL pins A and B");
      return nullptr;
    }
    result_.found = found;
    const std::string chosen_name =
        chosen == nullptr ? std::string("no type") : "the " + std::string(chosen->Name);
    const std::string prom = " (PROM ID " + std::to_string(found.PromId) + ")";
    const std::string not_chosen = ", not " + chosen_name + " of the settings";
    // Without certainty the checks still go on, with the 730's profile for the shared dialect, but
    // the words leave the choice to the user.
    if (found.certain) {
      Say(DoctorVerdict::kNote, "answer",
          FindingText(found) + not_chosen + ": choose " + std::string(found.ecm->Name) +
              " in the settings, or log with --ecm auto");
    } else {
      Say(DoctorVerdict::kNote, "answer",
          "An ECM 730 or a '93 LT1 answers" + prom + not_chosen +
              "; the line does not tell which: choose the one of the car in the settings");
    }
    return found.ecm;
  }

  bool Chatter(const decode::EcmProfile& ecm) {
    const LinkState& link = c_.link;
    // One more exchange, which quiets the others where they were seen.
    AnswersAs(c_, ecm, 1);
    const ChatterKind kind = link.Signs.Chatter();
    // Four outcomes, tested in this order: nothing heard, quieted by mode 8, heard but not a case
    // for quieting with this ECM, and meant to be quiet but still talking, which fails. The link
    // is held by reference, so the tests see its state after the exchange above.
    if (!HandlesChatter(link, ecm) && kind == ChatterKind::kNone) {
      Say(DoctorVerdict::kOk, "chatter", "no other module talks on the line");
      return true;
    }
    if (link.BusQuiet) {
      Say(DoctorVerdict::kOk, "chatter",
          ChatterWords(kind) + ": mode 8 keeps the line quiet while the program reads");
      return true;
    }
    if (!HandlesChatter(link, ecm)) {
      Say(DoctorVerdict::kOk, "chatter", ChatterWords(kind) + ", between the replies");
      return true;
    }
    Say(DoctorVerdict::kFail, "chatter",
        ChatterWords(kind) +
            " and mode 8 does not quiet them: unplug the other modules' "
            "tools, check the ECM type");
    return false;
  }

  void Packs(const decode::EcmProfile& ecm, double seconds) {
    config::Settings as = c_.settings;
    // The type is changed in a copy, so the count runs as the type that answered while the user's
    // settings stay as they are.
    as.EcmType = static_cast<float>(static_cast<int>(ecm.Type));
    LinkContext run{c_.kit, as, c_.link, c_.ValueTable, c_.PollKeys};
    os::Clock& clock = c_.kit.clock;
    const std::int64_t start = clock.MonotonicMicros();
    const auto span = static_cast<std::int64_t>(seconds * 1e6);
    long good = 0, failed = 0;
    // The time is tested before an exchange starts, so the last one may run past the span. The
    // rate is therefore divided by the time measured afterwards, not by the seconds asked for. A
    // span of 0 runs no exchange and ends as a failure.
    while (clock.MonotonicMicros() - start < span) {
      RunExchange(run);
      ++(c_.link.LinkStatus == kLinkGood ? good : failed);
    }
    const double elapsed = static_cast<double>(clock.MonotonicMicros() - start) / 1e6;
    const double limit = WirePacksPerSecond(ecm, c_.link.port.ActualBaud());
    result_.packs_per_second = elapsed > 0 ? static_cast<double>(good) / elapsed : 0;
    result_.wire_share = limit > 0 ? result_.packs_per_second / limit : 0;
    result_.data_flows = good > 0;
    const std::string words = Fixed(result_.packs_per_second, 1) + " good packs a second over " +
                              Fixed(elapsed, 0) + " s, " + Fixed(result_.wire_share, 2) +
                              " of the " + Fixed(limit, 1) + " the wire carries, " +
                              std::to_string(failed) + " failed";
    // No good pack is a failure whatever the share. With a limit of 12.8 packs a second, 10 give a
    // share of 0.78 and a note, 10.5 give 0.82 and pass.
    if (good == 0) {
      Say(DoctorVerdict::kFail, "packs", words + ": the replies stopped; check the wiring");
    } else if (result_.wire_share < kSlowShare) {
      Say(DoctorVerdict::kNote, "packs",
          words + ": lower the adapter's latency, or a busy machine is slowing it");
    } else {
      Say(DoctorVerdict::kOk, "packs", words);
    }
  }

  // Entry 1 is the high byte and entry 2 the low one: 25 and 10 give 6410. The table holds the
  // latest pack, so this is called right after a good exchange.
  int PromId() const {
    return static_cast<int>(c_.ValueTable[1]) * 256 + static_cast<int>(c_.ValueTable[2]);
  }

  LinkContext& c_;
  const std::function<void(const DoctorLine&)>& say_;
  DoctorResult result_;
};

}  // namespace

std::string DoctorLineText(const DoctorLine& line) {
  const char* verdict = line.verdict == DoctorVerdict::kOk     ? "ok    "
                        : line.verdict == DoctorVerdict::kNote ? "note  "
                                                               : "FAIL  ";
  return verdict + line.check + ": " + line.words;
}

double WirePacksPerSecond(const decode::EcmProfile& ecm, int baud) {
  if (baud <= 0) return 0;
  const int bytes = ecm.ReplyLength;  // the request is its own echo on the one wire
  // The 10.0 keeps the division in floating point: 8192 baud and 64 bytes give 12.8 packs a
  // second.
  return baud / 10.0 / bytes;
}

DoctorResult RunDoctor(LinkContext& c, double pack_seconds,
                       const std::function<void(const DoctorLine&)>& say) {
  // Every exchange in normal mode: the doctor's lines are the output.
  const float verified = c.link.LinkVerified;
  c.link.LinkVerified = 1;
  Doctor doctor(c, say);
  const DoctorResult result = doctor.Run(pack_seconds);
  // Run comes back here whichever check ended it, so the caller's mode is put back after a failure
  // too.
  c.link.LinkVerified = verified;
  return result;
}

}  // namespace gmecm::link
