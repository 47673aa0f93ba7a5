/*
 * Connects the acquisition cycle to web clients, and answers their requests for the page, the live
 * stream and the logs. Snapshots cross from the cycle's thread to the server's through one slot,
 * latest_, where a newer one replaces an unsent one; sent_ then keeps the last one for clients
 * that join later. Requests are matched from exact paths to log prefixes to page files, and
 * whatever matches nothing gets a 404. Log files are not loaded whole for a reply: a producer
 * function writes them out as it reads.
 */
#include "dashboard/dashboard.hpp"

#include <array>
#include <span>
#include <system_error>

#include "dashboard/log_files.hpp"
#include "dashboard/page_files.hpp"
#include "logging/log_export.hpp"
#include "logging/log_reader.hpp"
#include "os/stream_file.hpp"

namespace gmecm::dashboard {
namespace {

using namespace std::chrono_literals;

// A file's pieces go to the client this big.
constexpr std::size_t kPieceBytes = 64 * 1024;

web::Reply NotFound() {
  return web::Reply::Text(404, "Not found.\n");
}

// Lets the log exporter write into an HTTP body. A refused write returns false and leaves its
// reason for Failure().
class BodySink final : public logging::TextSink {
 public:
  explicit BodySink(web::BodyWriter& out) : out_(out) {}
  bool Write(std::string_view text) override {
    if (out_.Write(text)) return true;
    failure_ = "the client went away";
    return false;
  }
  std::string Failure() const override { return failure_; }

 private:
  web::BodyWriter& out_;
  std::string failure_;
};

web::Reply Download(const std::filesystem::path& path, const std::string& name, bool tidy) {
  web::Reply reply;
  reply.kind = web::Reply::Kind::kProduced;
  reply.content_type = "text/csv; charset=windows-1252";
  // GM010301.csv is offered as GM010301-export.csv. Cutting four characters relies on the caller
  // having passed the name through IsLogName, which also keeps quotes out of the header below.
  const std::string saved = tidy ? name.substr(0, name.size() - 4) + "-export.csv" : name;
  reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + saved + "\"");
  // The function runs after Download has returned, so it captures copies of the path and flag. It
  // returns an empty string on success and the reason on failure.
  reply.produce = [path, tidy](web::BodyWriter& out) -> std::string {
    os::InputFile file;
    if (const os::FileResult r = file.Open(path, os::InputFile::Links::kRefuse); !r.ok)
      return r.message;
    if (tidy) {
      logging::FileSource source(file);
      BodySink sink(out);
      const logging::ExportResult result = logging::ExportDataLog(source, sink);
      return result.ok() ? std::string() : result.error;
    }
    std::string piece(kPieceBytes, '\0');
    for (;;) {
      std::size_t got = 0;
      if (const os::FileResult r = file.Read(piece, got); !r.ok) return r.message;
      // A successful read of zero bytes marks the end of the file.
      if (got == 0) return "";
      if (!out.Write(std::string_view(piece.data(), got))) return "the client went away";
    }
  };
  return reply;
}

}  // namespace

std::optional<ServeAddress> ParseServeAddress(const std::string& text, std::string& error) {
  ServeAddress where;
  std::string port = text;
  if (text.starts_with("[")) {
    // The brackets keep an IPv6 address's own colons apart from the one before the port: "[::1]:0"
    // has "]:" at 4, giving address "::1" and port "0".
    const std::size_t close = text.find("]:");
    if (close == std::string::npos) {
      error = "--serve takes [ADDR:]PORT, such as 8080 or 0.0.0.0:8080 or [::]:8080, not '" + text +
              "'";
      return std::nullopt;
    }
    where.address = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
    where.address = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  const bool digits = !port.empty() && port.size() <= 5 &&
                      port.find_first_not_of("0123456789") == std::string::npos;
  // The digit check must come first: std::stoi throws on text without a number, and five digits,
  // at most 99999, cannot overflow int. A bare "8080" keeps the default address, while ":8080" has
  // an empty one and is refused.
  if (where.address.empty() || !digits || std::stoi(port) > 65535) {
    error =
        "--serve takes [ADDR:]PORT with a port from 0 to 65535, such as 8080 or "
        "0.0.0.0:8080, not '" +
        text + "'";
    return std::nullopt;
  }
  where.port = std::stoi(port);
  return where;
}

std::string UrlOf(const ServeAddress& where, int port) {
  const bool v6 = where.address.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + where.address + "]" : where.address) + ":" + std::to_string(port) +
         "/";
}

Dashboard::Dashboard(std::filesystem::path dir, web::Limits limits)
    : dir_(std::move(dir)), server_(*this, limits) {}

Dashboard::~Dashboard() {
  Stop();
}

bool Dashboard::Start(const ServeAddress& where, std::string& error) {
  if (!server_.Start(where.address, where.port, error)) return false;
  // A comment now and then: a client whose Wi-Fi went is found out by the write that does
  // not go through, and the page sees that its stream is alive while the link is not.
  server_.Every(2000ms, [this] { server_.Broadcast(": alive\n\n"); });
  return true;
}

void Dashboard::Stop() {
  server_.Stop();
}

void Dashboard::Publish(const link::CycleContext& ctx) {
  std::string snapshot = maker_.Make(ctx);
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    latest_ = std::move(snapshot);
    // Only the first snapshot since the last SendLatest posts a wake-up. If three arrive before
    // the server's thread runs, it is woken once and sends the third.
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  if (wake) server_.Post([this] { SendLatest(); });
}

void Dashboard::SendLatest() {
  {
    // A move: the cycle never waits on this lock longer than for a pointer or two.
    const std::lock_guard lock(mutex_);
    sent_ = std::move(latest_);
    latest_.clear();
    // Cleared under the same lock that empties the slot, so a snapshot published from here on
    // posts its own wake-up and is not left behind.
    wake_pending_ = false;
  }
  // A blank line ends a server-sent event, so the snapshot text must hold no line breaks.
  server_.Broadcast("event: snapshot\ndata: " + sent_ + "\n\n");
}

// Reads sent_ without the mutex, so it must run on the server's thread, as SendLatest does.
web::Reply Dashboard::Answer(const web::Request& request) {
  const std::string& path = request.path;
  if (path == "/events") {
    web::Reply reply;
    reply.kind = web::Reply::Kind::kEventStream;
    reply.content_type = "text/event-stream";
    // The browser comes back a second after a lost stream; the page at once has the
    // newest snapshot.
    reply.body = "retry: 1000\n\n";
    if (!sent_.empty()) reply.body += "event: snapshot\ndata: " + sent_ + "\n\n";
    return reply;
  }
  if (path == "/logs")
    return web::Reply::Text(200, LogListJson(ListLogs(dir_)), "application/json");
  for (const auto& [prefix, tidy] : {std::pair{"/logs/", false}, std::pair{"/export/", true}}) {
    const std::string_view start = prefix;
    if (!path.starts_with(start)) continue;
    const std::string name = path.substr(start.size());
    // A failed status lookup gives a type that is not a regular file, so a missing log becomes a
    // 404 without ec being read.
    std::error_code ec;
    // Only a regular file under a log's name; the open refuses a link put there since.
    if (!IsLogName(name) ||
        !std::filesystem::is_regular_file(std::filesystem::symlink_status(dir_ / name, ec)))
      return NotFound();
    return Download(dir_ / name, name, tidy);
  }
  if (const PageFile* file = FindPageFile(path)) {
    web::Reply reply =
        web::Reply::Text(200, std::string(file->body), std::string(file->content_type));
    reply.headers.emplace_back("Content-Security-Policy",
                               "default-src 'self'; img-src 'self' data:; base-uri 'none'; "
                               "frame-ancestors 'none'");
    return reply;
  }
  return NotFound();
}

}  // namespace gmecm::dashboard
