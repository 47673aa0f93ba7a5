#include "link/memory_dump.hpp"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "link/frame.hpp"
#include "link/reply_reader.hpp"
#include "os/safe_file.hpp"
#include "uikit/console.hpp"
#include "uikit/field_editor.hpp"
#include "uikit/frame.hpp"
#include "uikit/func2.hpp"
#include "uikit/message_fit.hpp"
#include "uikit/number_text.hpp"
#include "uikit/picture.hpp"
#include "uikit/text.hpp"

namespace gmecm::link {
namespace {

constexpr int kPrintZone = 14;
// Echo (20 request bytes) and response header (3 bytes); then 8 data bytes and a checksum.
constexpr int kEchoAndHeaderLength = 20 + 3;
// The reply header of mode 3: the message ID, 0x55 plus the mode, data and checksum bytes,
// and the mode.
constexpr int kReplyLengthByte = 0x55 + 1 + kLocationsPerRequest;
constexpr int kMemoryMode = 3;
// No byte for this long and the line is quiet; a line that never falls quiet is given up on
// after the limit (the reply check then tells).
constexpr int kQuietMilliseconds = 30;
constexpr std::int64_t kQuietLimitMicros = 300'000;
// The rows one window's bytes, checksum and listing take.
constexpr int kWindowFirstRow = 6;
constexpr int kWindowLastRow = 17;

std::string Hex(float value) {
  return HexText(static_cast<long>(uikit::RoundToInt(value)));
}

std::string TwoHexDigits(int value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(value) & 0xFFu);
  return buf;
}

// A number as a print statement writes it: sign blank, digits, one blank.
std::string Plain(float value) {
  return uikit::NumberText(value) + " ";
}

// The items in print zones of 14 columns: each item after the first starts at the next
// zone boundary past the text so far.
std::string Zones(std::initializer_list<std::string> items) {
  std::string out;
  bool first = true;
  for (const std::string& item : items) {
    if (!first) out.resize((out.size() / kPrintZone + 1) * kPrintZone, ' ');
    out += item;
    first = false;
  }
  return out;
}

std::string MinutesAndSeconds(long seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld", seconds / 60, seconds % 60);
  return buf;
}

// RAII: the flag that keeps a D read during the dump from starting another one.
struct DumpRunningMark {
  explicit DumpRunningMark(bool& flag) : flag_(flag) { flag_ = true; }
  ~DumpRunningMark() { flag_ = false; }
  DumpRunningMark(const DumpRunningMark&) = delete;
  DumpRunningMark& operator=(const DumpRunningMark&) = delete;

 private:
  bool& flag_;
};

class Dump {
 public:
  Dump(CycleContext& ctx, const decode::EcmProfile& ecm)
      : ctx_(ctx), ecm_(ecm), kit_(ctx.kit), screen_(ctx.kit.screen) {}

  void Run() {
    screen_.SetViewportWholeScreen();
    uikit::SetColour(kit_, uikit::pair::kText);
    screen_.ClearScreen();
    if (Ask() && CreateFile()) {
      // The file keeps every window completed, also when a quit request ends the dump.
      try {
        Transfer();
      } catch (...) {
        file_.Commit();
        throw;
      }
      if (const os::FileResult r = file_.Commit(); !r.ok) ShowProblems(kit_, r.message + ".");
    }
    screen_.ClearScreen();
    ctx_.page.PageCommand.Clear();
  }

 private:
  // The prompts. False when Esc left one of them.
  bool Ask() {
    screen_.MoveCursor(7, 1);
    screen_.PutText("This screen is for dumping EPROM or other ECM memory to a file.", true);
    screen_.PutText("", true);
    std::string name;
    if (!ReadAnswer(" Filename (default='dump.bin') ", name)) return false;
    screen_.PutText("", true);
    screen_.PutText("", true);

    start_ = ecm_.DumpStart;
    end_ = 65535;
    screen_.PutText("Default memory locations should yield the EPROM content for your ECM type.",
                    true);
    screen_.PutText("", true);
    std::string first, last;
    if (!ReadAnswer(LocationPrompt("  Starting", start_), first)) return false;
    if (!ReadAnswer(LocationPrompt("    Ending", end_), last)) return false;
    if (!first.empty()) start_ = static_cast<float>(uikit::IntPart(uikit::TextNumber(first)));
    if (!last.empty()) end_ = static_cast<float>(uikit::IntPart(uikit::TextNumber(last)));
    file_name_ = name.empty() ? std::string(kDefaultDumpFileName) : name;
    return true;
  }

  static std::string LocationPrompt(std::string_view which, float location) {
    return uikit::Picture(std::string(which) + " decimal memory location (default=#####",
                          {location}) +
           ", {hex=" + Hex(location) + "})";
  }

  // Writes the prompt and "? ", edits the answer after it and ends the line. False on Esc.
  bool ReadAnswer(const std::string& prompt, std::string& answer) {
    screen_.PutText(prompt + "? ", false);
    std::optional<std::string> typed = uikit::ReadAnswer(kit_);
    if (!typed) return false;
    answer = std::move(*typed);
    return true;
  }

  bool CreateFile() {
    if (!ChooseTarget()) return false;
    const float n = end_ - start_ + 1;
    const float whole = std::floor(n / 8);
    remaining_ = n - 8 * whole;
    requests_ = whole + (remaining_ > 0 ? 1.0f : 0.0f);

    screen_.ClearScreen();
    screen_.PutText(Zones({"Starting", "Ending", "Requests", "Remaining"}), true);
    screen_.PutText(Zones({Plain(start_), Plain(end_), Plain(requests_), Plain(remaining_)}), true);
    screen_.PutText(Zones({Hex(start_), Hex(end_)}), true);

    return uikit::RunFileOperation(kit_, [&] { return file_.Open(target_, replace_); }).ok;
  }

  // Where the dump goes: a name that holds another kind of file (a data log, DEFAULT.DAT),
  // anything but a regular file, or a name that leads out of the folder is refused; a file
  // there already is replaced only after a yes. False when the dump is not to be written.
  bool ChooseTarget() {
    const os::SaveCheck check =
        os::CheckSaveName(ctx_.kit.work_dir, file_name_, os::FileKind::kOther);
    if (!check.result.ok) {
      ShowProblems(kit_, check.result.message + ".\rNothing was dumped.");
      return false;
    }
    target_ = check.path;
    replace_ = os::Replace::kNo;
    if (!check.exists) return true;
    const uikit::ColourPair box = uikit::ColoursOf(kit_.ColourTable, uikit::pair::kInfoBox);
    const std::string question =
        uikit::PlainText(file_name_) + " is there already.\rReplace it? (Y/N)";
    const int chosen = uikit::PromptBox(kit_, question, box.foreground, box.background, "yYnN");
    if (chosen != 1 && chosen != 2) return false;
    replace_ = os::Replace::kYes;
    return true;
  }

  // The requests, window by window.
  void Transfer() {
    PageShared& page = ctx_.page;
    // Only keys pressed during the dump stop it.
    page.PageCommand.Clear();
    // Whatever came before the dump (the end of a reply, chatter) must not be read as the
    // first window's reply.
    LetLineFallQuiet();
    started_micros_ = kit_.clock.MonotonicMicros();
    const int total = static_cast<int>(requests_);
    ShowProgress(0, total);
    bool failed = false;
    int repeats = 0;
    for (int k = 1; k <= total;) {
      const bool moved = k == total && remaining_ > 0;
      const float base = moved ? end_ - 7 : start_ + 8 * static_cast<float>(k - 1);
      PollKeys(ctx_);
      if (page.PageCommand.IsStop()) break;
      // The echo line is written afresh; the last window's checksum and listing stay on
      // the screen until this window's reply is in.
      ClearRows(kWindowFirstRow, kWindowFirstRow);
      screen_.MoveCursor(kWindowFirstRow, 1);

      const Frame request = MemoryRequestFrame(ecm_, static_cast<long>(base));
      // What waits is no reply to this request; other modules' frames are quieted first.
      ClearLineForRequest(ctx_.exchange, ecm_);
      SendFrame(ctx_.exchange, request);
      ReplyReader reader(request, kEchoAndHeaderLength, kLocationsPerRequest,
                         /*link_test_rule=*/false);
      if (!Receive(reader)) {
        failed = true;
        break;
      }
      ClearRows(kWindowFirstRow + 1, kWindowLastRow);
      screen_.MoveCursor(kWindowFirstRow + 1, 1);

      const int expected = reader.ExpectedChecksum();
      const int received = reader.ReceivedChecksum();
      screen_.PutText("", true);
      screen_.PutText("C/S: " + HexText(expected) + "  " + HexText(received) + "    ", true);
      const bool sum_good = expected == received;
      const bool belongs = BelongsTo(request, reader);
      if (!sum_good || !belongs) {
        screen_.PutText(sum_good ? "reply error..." : "c/sum error...", true);
        // A broken reply on a chatty line: the others talk again, or soon will.
        if (HandlesChatter(ctx_.exchange.link, ecm_)) ctx_.exchange.link.BusQuiet = false;
        if (++repeats > kMaxWindowRepeats) {
          failed = true;
          break;
        }
        LetLineFallQuiet();
        continue;
      }
      repeats = 0;

      screen_.PutText("", true);
      std::string bytes;
      const int first_new = moved ? 9 - static_cast<int>(remaining_) : 1;
      for (int i = first_new; i <= kLocationsPerRequest; ++i) {
        const int value = reader.Pack()[static_cast<std::size_t>(i - 1)];
        screen_.PutText(Zones({Hex(base + static_cast<float>(i - 1)), TwoHexDigits(value),
                               Plain(static_cast<float>(value))}) +
                            "    ",
                        true);
        bytes.push_back(static_cast<char>(value));
      }
      if (const os::FileResult r = file_.Write(bytes); !r.ok) {
        ShowProblems(kit_, "The dump stopped: " + r.message + ".");
        break;
      }
      ShowProgress(k, total);
      ++k;
    }
    if (failed) {
      kit_.MessageText = std::string(kDumpTimeoutText);
      uikit::ShowMessage(kit_, uikit::MessageKind::kFault);
    }
  }

  // Feeds the reply's bytes to the reader as they come, passing over other modules'
  // frames and noise before its header; the echo and header bytes are shown on the
  // current row once the header is in. False when a byte did not come.
  bool Receive(ReplyReader& reader) {
    serial::SerialPort& port = ctx_.exchange.link.port;
    bool shown = false;
    ReplyReader::State state = reader.Current();
    while (!state.Finished()) {
      const bool came = WaitForBytes(ctx_.exchange, reader.BytesDue());
      while (!state.Finished() && port.BytesWaiting() > 0)
        state = reader.Feed(static_cast<std::uint8_t>(port.ReadByte()));
      if (!came && !state.Finished()) return false;
      if (!shown && state.phase != ReplyReader::Phase::kHeader) {
        shown = true;
        std::string line;
        for (const std::uint8_t b : reader.Header()) line += HexText(b) + " ";
        screen_.PutText(line, true);
      }
    }
    return true;
  }

  // Whether the echo is the request sent (its addresses) and the header one of a mode-3
  // reply from this ECM: a reply to another request, or one shifted by a lost byte, is
  // not (the reader has passed over stray bytes before the header).
  bool BelongsTo(const Frame& request, const ReplyReader& reader) const {
    if (reader.Current().phase == ReplyReader::Phase::kBadHeader) return false;
    const std::span<const std::uint8_t> head = reader.Header();
    for (std::size_t i = 0; i < request.size(); ++i)
      if (head[i] != request[i]) return false;
    const std::size_t h = request.size();
    return head[h] == ecm_.MessageId && head[h + 1] == kReplyLengthByte &&
           head[h + 2] == kMemoryMode;
  }

  // Lets in and throws away whatever is still coming (the rest of a broken reply, of the
  // exchange before the dump), until the line has been quiet for a while.
  void LetLineFallQuiet() {
    serial::SerialPort& port = ctx_.exchange.link.port;
    if (!port.IsOpen()) return;
    const std::int64_t start = kit_.clock.MonotonicMicros();
    while (port.BytesWaiting() > 0 || port.WaitReadable(kQuietMilliseconds)) {
      while (port.BytesWaiting() > 0) port.ReadByte();
      if (kit_.clock.MonotonicMicros() - start > kQuietLimitMicros) break;
    }
  }

  void ClearRows(int first, int last) {
    for (int row = first; row <= last; ++row) {
      screen_.MoveCursor(row, 1);
      screen_.PutSpaces(video::kColumns);
    }
  }

  void ShowProgress(int done, int total) {
    std::string line =
        "Requests done: " + uikit::Trim(uikit::NumberText(static_cast<float>(done))) + " of " +
        uikit::Trim(uikit::NumberText(static_cast<float>(total)));
    if (done > 0 && done < total) {
      const double per_request =
          static_cast<double>(kit_.clock.MonotonicMicros() - started_micros_) / done;
      const long left = static_cast<long>(std::ceil(per_request * (total - done) / 1e6));
      line += ", about " + MinutesAndSeconds(left) + " left";
    }
    line += ".   Esc stops the dump.";
    line.resize(video::kColumns - 1, ' ');
    const int row = screen_.CurrentRow(), column = screen_.CurrentColumn();
    screen_.MoveCursor(kDumpProgressRow, 1);
    screen_.PutText(line, false);
    screen_.MoveCursor(row, column);
  }

  CycleContext& ctx_;
  const decode::EcmProfile& ecm_;
  uikit::Kit& kit_;
  video::TextScreen& screen_;
  std::string file_name_;
  float start_ = 0, end_ = 0;
  float requests_ = 0, remaining_ = 0;
  std::filesystem::path target_;
  os::Replace replace_ = os::Replace::kNo;
  os::FileWriter file_;
  std::int64_t started_micros_ = 0;
};

}  // namespace

void MemoryDumpPage(CycleContext& ctx) {
  if (ctx.state.DumpRunning) return;
  if (ctx.settings.EcmMode == 1) {
    ctx.kit.MessageText =
        "Dumping data from ECM is only possible\rin ECM mode. \rMake connection to ECM and "
        "change \rdefault settings.";
    uikit::ShowMessage(ctx.kit, uikit::MessageKind::kFault);
    return;
  }
  if (std::string why_not; !SourceOf(ctx).HasEcm(why_not)) {
    ctx.kit.MessageText = why_not + "\rThere is no memory to dump.";
    uikit::ShowMessage(ctx.kit, uikit::MessageKind::kFault);
    return;
  }
  const decode::EcmProfile* ecm = decode::FindEcmProfile(ctx.settings.EcmType);
  if (ecm == nullptr) {
    ctx.kit.MessageText = decode::NoProfileText(ctx.settings.EcmType) +
                          ".\rChoose the ECM type in the\rdefault settings to dump its memory.";
    uikit::ShowMessage(ctx.kit, uikit::MessageKind::kFault);
    return;
  }
  const DumpRunningMark mark(ctx.state.DumpRunning);
  Dump(ctx, *ecm).Run();
}

}  // namespace gmecm::link
