// The server through Boost.Beast (HTTP) and Boost.Asio (sockets, timers, the event loop).
// Built only when the headers are there (GMECM_SERVE); web/no_http_server.cpp otherwise.

#include "web/http_server.hpp"

#include <pthread.h>
#include <signal.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace gmecm::web {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using ErrorCode = beast::error_code;

// A produced body waits for its client with at most this many pieces.
constexpr std::size_t kPiecesQueued = 2;
// How long a connection over the limit is given to take its 503.
constexpr std::chrono::milliseconds kRefusalDeadline{1000};
// After a failed accept (no descriptor left), the next one waits this long.
constexpr std::chrono::milliseconds kAcceptPause{100};

// Builds the whole refusal as raw HTTP text. Content-Length is taken from the body, so the wording
// can change without breaking the answer.
std::string BusyAnswer() {
  const std::string body = "Too many connections at once: try again in a moment.\n";
  return "HTTP/1.1 503 Service Unavailable\r\nServer: gmecm\r\nContent-Type: text/plain; "
         "charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nRetry-After: 2\r\nConnection: close\r\n\r\n" + body;
}

// The pieces of one produced body between its thread and the connection.
struct Handoff {
  // Guards pieces, closed, done and error, which both threads touch. The wake function is set
  // before the producer thread starts and is called without the lock.
  std::mutex mutex;
  // The producer waits here for a place in the queue. It is notified when the connection has
  // looked at the queue and when the client is gone.
  std::condition_variable room;
  std::deque<std::string> pieces;
  bool closed = false;         // the client is gone: the producer stops
  bool done = false;           // the producer returned
  std::string error;           // what it returned
  std::function<void()> wake;  // has the connection look at the pieces
};

// The producer thread's end of the handoff. It blocks the producer, never the event loop, while
// the client is slower than the body is made.
class HandoffWriter final : public BodyWriter {
 public:
  explicit HandoffWriter(Handoff& handoff) : h_(handoff) {}
  bool Write(std::string_view piece) override {
    // In a chunked body a chunk of length zero marks the end, so an empty piece must not be
    // queued.
    if (piece.empty()) return true;
    std::unique_lock lock(h_.mutex);
    // With kPiecesQueued at 2, a third Write waits until PumpProduced takes a piece. The closed
    // flag is part of the condition because nothing takes pieces after Close, and the producer
    // would wait forever.
    h_.room.wait(lock, [&] { return h_.closed || h_.pieces.size() < kPiecesQueued; });
    if (h_.closed) return false;
    // The piece is copied into the queue, so the producer may reuse its buffer as soon as Write
    // returns.
    h_.pieces.emplace_back(piece);
    lock.unlock();
    h_.wake();
    return true;
  }

 private:
  Handoff& h_;
};

class Session;

}  // namespace

struct Server::Impl {
  Impl(Handler& h, Limits l) : handler(h), limits(l) {}
  // The connections held go first, while the event loop their sockets belong to is there.
  ~Impl() { held.clear(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void Accept();
  void Refuse(tcp::socket socket);
  void StartProducer(std::shared_ptr<Handoff> handoff, Producer produce);
  void JoinFinishedProducers();
  void Broadcast(std::string event);
  void Schedule(std::shared_ptr<net::steady_timer> timer, std::chrono::milliseconds interval,
                std::shared_ptr<std::function<void()>> work);
  Statistics Stats() const;

  Handler& handler;
  const Limits limits;
  int port = 0;

  // Atomic because Stats reads them from other threads, and a producer thread takes its own count
  // off producers when it ends.
  std::atomic<std::uint64_t> accepted{0}, refused{0}, open{0}, requests{0}, timed_out{0},
      header_too_large{0}, bad_requests{0}, streams{0}, dropped{0}, producers{0}, events{0};
  int refusing = 0;  // connections over the limit still being told so

  // Weak, so that the list keeps no connection alive. Broadcast sweeps out the expired entries.
  std::vector<std::weak_ptr<Session>> stream_sessions;
  // The connections that wait on something other than their socket (a broadcast, a
  // producer's next piece): held here until they close, as nothing else holds them then.
  std::vector<std::shared_ptr<Session>> held;
  // Lets Stop reach producers that may be blocked in Write. Weak, as the worker and the connection
  // own the handoff.
  std::vector<std::weak_ptr<Handoff>> handoffs;
  struct ProducerThread {
    std::thread thread;
    // Set as the worker's last step, so a join after seeing it true has almost nothing left to
    // wait for.
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::vector<ProducerThread> producer_threads;

  // Declared last: destroyed first, with the connections its handlers still hold, while the
  // counters above are still there.
  net::io_context io{1};
  // The acceptor, the pause timer and the tickers use io. Declared after it, they are destroyed
  // before it.
  tcp::acceptor acceptor{io};
  net::steady_timer accept_pause{io};
  std::vector<std::shared_ptr<net::steady_timer>> tickers;
  std::thread thread;
};

namespace {

// One connection, run on the event loop's thread. ReadRequest, OnRequest and SendText form a loop
// for as long as the connection is kept alive, while event streams and produced bodies end by
// closing it. Each pending operation captures a shared pointer to the session, which is what keeps
// it alive between calls.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Server::Impl& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket)), buffer_(server.limits.header_limit + 1024) {}
  ~Session() {
    // Gives back the place Accept counted before making the session. The place is freed at
    // destruction, not at Close, so a closed connection still counts until its last handler has
    // let go.
    server_.open -= 1;
    if (streaming_) server_.streams -= 1;
    Close();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Start() { ReadRequest(); }

  // A broadcast event; a client that has max_queued_events waiting is dropped.
  void Send(const std::shared_ptr<const std::string>& event) {
    if (closed_) return;
    // The queue still holds the event being written. With a limit of 32, one event in flight and
    // 31 behind it fill the queue, and the next one drops the client.
    if (queue_.size() >= server_.limits.max_queued_events) {
      server_.dropped += 1;
      Close();
      return;
    }
    queue_.push_back(event);
    WriteNextEvent();
  }

  // Keeps the connection until it closes, for the waits no socket operation holds it in.
  void Hold() {
    if (held_) return;
    held_ = true;
    server_.held.push_back(shared_from_this());
  }

  // Only the first call has an effect, so every failing path and the destructor may call it.
  // Closing the stream also cancels its pending operations, whose handlers then find closed_ set.
  void Close() {
    if (closed_) return;
    closed_ = true;
    if (held_) {
      // Let go from the event loop, never from inside the connection's own call.
      net::post(server_.io, [&server = server_, me = this] {
        // The raw pointer is only compared, never followed. Erasing the entry may destroy the
        // session right here.
        std::erase_if(server.held,
                      [me](const std::shared_ptr<Session>& s) { return s.get() == me; });
      });
    }
    // The error is ignored: the client may have disconnected already, and the socket is closed
    // next in any case.
    ErrorCode ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
    if (handoff_) {
      {
        // Set under the lock, so that a producer that has just tested the condition but does not
        // yet wait cannot miss the notification.
        std::lock_guard lock(handoff_->mutex);
        handoff_->closed = true;
      }
      handoff_->room.notify_all();
    }
  }

  void PumpProduced();

 private:
  void ReadRequest() {
    if (closed_) return;
    // A Beast parser reads one message only, so each request gets a new one. The buffer stays, as
    // it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.limits.header_limit));
    // The deadline covers the whole read and is not renewed by arriving bytes. It also limits how
    // long a kept-alive connection may sit idle between requests.
    stream_.expires_after(server_.limits.request_deadline);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](ErrorCode ec, std::size_t) { self->OnRequest(ec); });
  }

  void OnRequest(ErrorCode ec) {
    // An aborted read comes from a cancelled operation, not from the client, so it is neither
    // answered nor counted.
    if (closed_ || ec == net::error::operation_aborted) return;
    // The client went away, between requests or in the middle of one. There is nobody to answer,
    // and no error is counted.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
        ec == net::error::eof || ec == net::error::connection_reset) {
      Close();
      return;
    }
    if (ec == beast::error::timeout) {
      server_.timed_out += 1;
      Close();
      return;
    }
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      server_.header_too_large += 1;
      // The rest of the header is still unread, so the start of a next request could not be found.
      // The connection closes after the answer.
      SendText(Reply::Text(431, "The request's header is too large.\n"), false);
      return;
    }
    if (ec) {
      server_.bad_requests += 1;
      SendText(Reply::Text(400, "Bad request.\n"), false);
      return;
    }
    const http::request<http::empty_body>& req = parser_->get();
    // Counted before the method is checked, so a request answered with 405 adds to both requests
    // and bad_requests.
    server_.requests += 1;
    if (req.method() != http::verb::get) {
      server_.bad_requests += 1;
      Reply reply = Reply::Text(405, "Only GET: nothing here can be changed.\n");
      reply.headers.emplace_back("Allow", "GET");
      SendText(std::move(reply), false);
      return;
    }
    Request request;
    request.target = std::string(req.target());
    // Without a '?' find returns npos, and substr then takes the whole target. "/logs?x=1" gives
    // "/logs", and "/logs" stays as it is.
    request.path = request.target.substr(0, request.target.find('?'));
    Reply reply;
    // An exception leaving this call would pass through io.run() and out of the thread's function,
    // which ends the whole program.
    try {
      reply = server_.handler.Answer(request);
    } catch (const std::exception& e) {
      reply = Reply::Text(500, std::string("The server could not answer: ") + e.what() + "\n");
    }
    switch (reply.kind) {
      case Reply::Kind::kText:
        SendText(std::move(reply), req.keep_alive());
        break;
      case Reply::Kind::kEventStream:
        StartStream(std::move(reply));
        break;
      case Reply::Kind::kProduced:
        StartProduced(std::move(reply));
        break;
    }
  }

  template <class Response>
  void SetHeaders(Response& res, const Reply& reply) {
    res.set(http::field::server, "gmecm");
    res.set(http::field::content_type, reply.content_type);
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    // Set last, so a reply's own header replaces a fixed one of the same name. Two reply headers
    // of one name leave only the later.
    for (const auto& [name, value] : reply.headers) res.set(name, value);
  }

  void SendText(Reply reply, bool keep_alive) {
    // On the heap and captured by the handler, because async_write keeps only a reference to the
    // message until it is done.
    auto res = std::make_shared<http::response<http::string_body>>();
    res->version(11);
    res->result(static_cast<unsigned>(reply.status));
    SetHeaders(*res, reply);
    res->body() = std::move(reply.body);
    res->keep_alive(keep_alive);
    // Derives Content-Length from the body, so it must come after the body is set.
    res->prepare_payload();
    stream_.expires_after(server_.limits.write_deadline);
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res, keep_alive](ErrorCode ec, std::size_t) {
                        if (ec || !keep_alive) return self->Close();
                        self->ReadRequest();
                      });
  }

  // Writes the header of a chunked body, then runs `next`.
  void WriteChunkedHeader(const Reply& reply, std::function<void()> next) {
    auto res = std::make_shared<http::response<http::empty_body>>();
    res->version(11);
    res->result(static_cast<unsigned>(reply.status));
    SetHeaders(*res, reply);
    // The length is not known in advance, so the body goes out in chunks. The connection is not
    // reused after it.
    res->chunked(true);
    res->keep_alive(false);
    auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*res);
    // Stays set until the header is out, so events or pieces arriving meanwhile only queue up. The
    // `next` function then starts sending them.
    writing_ = true;
    stream_.expires_after(server_.limits.write_deadline);
    http::async_write_header(stream_, *serializer,
                             [self = shared_from_this(), res, serializer, next = std::move(next)](
                                 ErrorCode ec, std::size_t) {
                               self->writing_ = false;
                               if (ec) return self->Close();
                               next();
                             });
  }

  void StartStream(Reply reply) {
    if (server_.streams >= static_cast<std::uint64_t>(server_.limits.max_event_streams)) {
      SendText(Reply::Text(503, "Too many live views at once: try again in a moment.\n"), false);
      return;
    }
    // Set together with the count, so the destructor takes off only a stream that was really
    // counted.
    streaming_ = true;
    server_.streams += 1;
    ErrorCode ec;
    // A bounded send buffer keeps the system from absorbing a long backlog, so a slow client shows
    // up in the queue sooner. A failure here only leaves the buffer's size as it was.
    stream_.socket().set_option(
        net::socket_base::send_buffer_size(server_.limits.stream_send_buffer), ec);
    server_.stream_sessions.push_back(weak_from_this());
    Hold();
    // Queued in the same call that registers the session. Broadcast runs on this thread too, so no
    // broadcast event can get in front of the first events.
    if (!reply.body.empty()) queue_.push_back(std::make_shared<const std::string>(reply.body));
    WriteChunkedHeader(reply, [this] { WriteNextEvent(); });
  }

  void WriteNextEvent() {
    // At most one write is under way on a connection. A call during a write may simply return,
    // because the write's handler calls this again.
    if (closed_ || writing_ || queue_.empty()) return;
    writing_ = true;
    // The handler keeps this pointer, so the text outlives the write. All streams share the one
    // string that Broadcast made.
    std::shared_ptr<const std::string> event = queue_.front();
    stream_.expires_after(server_.limits.write_deadline);
    net::async_write(stream_, http::make_chunk(net::buffer(*event)),
                     [self = shared_from_this(), event](ErrorCode ec, std::size_t) {
                       self->writing_ = false;
                       if (ec) {
                         // Only a write that ran out of time counts as falling behind. Other
                         // errors mean that the client left.
                         if (ec == beast::error::timeout) self->server_.dropped += 1;
                         return self->Close();
                       }
                       if (!self->queue_.empty()) self->queue_.pop_front();
                       self->WriteNextEvent();
                     });
  }

  void StartProduced(Reply reply) {
    if (server_.producers >= static_cast<std::uint64_t>(server_.limits.max_producers)) {
      SendText(Reply::Text(503, "Too many downloads at once: try again in a moment.\n"), false);
      return;
    }
    handoff_ = std::make_shared<Handoff>();
    net::io_context& io = server_.io;
    // Called on the producer's thread, so it only posts to the event loop. The pointer is weak
    // because the session owns the handoff, and a shared one would form a cycle that keeps both
    // alive.
    handoff_->wake = [&io, weak = weak_from_this()] {
      net::post(io, [weak] {
        if (const std::shared_ptr<Session> self = weak.lock()) self->PumpProduced();
      });
    };
    produced_ = std::move(reply);
    // Until the first piece arrives no socket operation is pending, and nothing else would keep
    // the session alive.
    Hold();
    Producer produce = std::move(produced_.produce);
    server_.StartProducer(handoff_, std::move(produce));
  }

  Server::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  bool closed_ = false;
  bool held_ = false;
  bool writing_ = false;
  // An event stream: the events not yet written, the first being written.
  bool streaming_ = false;
  std::deque<std::shared_ptr<const std::string>> queue_;
  // A produced body.
  std::shared_ptr<Handoff> handoff_;
  Reply produced_;
  bool header_sent_ = false;
  // The piece taken from the queue. It stays here while the header is written and then while it is
  // written itself.
  std::optional<std::string> piece_;
  bool produced_done_ = false;
  std::string produced_error_;
};

// Moves a produced body one step further: take a piece, send the header, send the piece, or end
// the body. It is called by each wake and after each finished write. For one piece "A" and a
// successful end, it takes "A", writes the header, writes "A", then finds the queue empty with
// done set and writes the last chunk.
void Session::PumpProduced() {
  if (closed_ || writing_ || !handoff_) return;
  if (!piece_ && !produced_done_) {
    {
      std::lock_guard lock(handoff_->mutex);
      // Pieces are looked at before done, so whatever was queued before the producer returned
      // still goes out.
      if (!handoff_->pieces.empty()) {
        piece_ = std::move(handoff_->pieces.front());
        handoff_->pieces.pop_front();
      } else if (handoff_->done) {
        produced_done_ = true;
        produced_error_ = handoff_->error;
      }
    }
    handoff_->room.notify_all();
    if (!piece_ && !produced_done_) return;  // nothing yet
  }
  if (!header_sent_) {
    // The header is held back until the first piece or the end, so an early failure can still
    // become a 500. A successful body with no pieces gets its header and then just the last chunk.
    if (!piece_ && !produced_error_.empty()) {
      SendText(Reply::Text(500, produced_error_ + "\n"), false);
      return;
    }
    header_sent_ = true;
    WriteChunkedHeader(produced_, [this] { PumpProduced(); });
    return;
  }
  if (piece_) {
    writing_ = true;
    stream_.expires_after(server_.limits.write_deadline);
    net::async_write(stream_, http::make_chunk(net::buffer(*piece_)),
                     [self = shared_from_this()](ErrorCode ec, std::size_t) {
                       self->writing_ = false;
                       // Only now may the piece go, as the write's buffers pointed into it.
                       self->piece_.reset();
                       if (ec) return self->Close();
                       self->PumpProduced();
                     });
    return;
  }
  // Done: a body that failed on the way is cut off without its last chunk.
  if (!produced_error_.empty()) {
    Close();
    return;
  }
  writing_ = true;
  stream_.expires_after(server_.limits.write_deadline);
  net::async_write(stream_, http::make_chunk_last(),
                   [self = shared_from_this()](ErrorCode, std::size_t) {
                     self->writing_ = false;
                     self->Close();
                   });
}

// A connection over the limit: a short 503, then closed.
class Refusal : public std::enable_shared_from_this<Refusal> {
 public:
  Refusal(Server::Impl& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {
    // Counted from construction to destruction, so Refuse knows how many refusals are still being
    // written.
    server_.refusing += 1;
  }
  ~Refusal() { server_.refusing -= 1; }
  Refusal(const Refusal&) = delete;
  Refusal& operator=(const Refusal&) = delete;
  void Start() {
    // Built once and static, so the text is there for as long as any write uses it.
    static const std::string kAnswer = BusyAnswer();
    stream_.expires_after(kRefusalDeadline);
    net::async_write(stream_, net::buffer(kAnswer),
                     [self = shared_from_this()](ErrorCode, std::size_t) {
                       ErrorCode ec;
                       self->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
                       self->stream_.close();
                     });
  }

 private:
  Server::Impl& server_;
  beast::tcp_stream stream_;
};

// The signals the main thread waits for stay its own.
class SignalsBlocked {
 public:
  // A new thread inherits the signal mask of the thread that creates it. The signals are therefore
  // blocked around the creation, and the destructor restores the caller's mask. Producer threads,
  // started from the server's thread, inherit the blocked mask in turn.
  SignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGPIPE})
      sigaddset(&blocked, s);
    pthread_sigmask(SIG_BLOCK, &blocked, &old_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

}  // namespace

// Keeps one accept pending and starts the next from its handler, or from the pause timer after a
// failure.
void Server::Impl::Accept() {
  acceptor.async_accept([this](ErrorCode ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (ec) {
      // No descriptor left (or the like): try again shortly instead of spinning.
      accept_pause.expires_after(kAcceptPause);
      accept_pause.async_wait([this](ErrorCode wait_ec) {
        if (!wait_ec) Accept();
      });
      return;
    }
    accepted += 1;
    // Tested before this connection is counted: with a limit of 64, the 65th open at once is
    // refused.
    if (open >= static_cast<std::uint64_t>(limits.max_connections)) {
      Refuse(std::move(socket));
    } else {
      open += 1;
      std::make_shared<Session>(*this, std::move(socket))->Start();
    }
    Accept();
  });
}

void Server::Impl::Refuse(tcp::socket socket) {
  refused += 1;
  // Refusals have a limit of their own of the same size. With 64, up to 64 sessions and 64
  // refusals exist together, and a further connection is closed without an answer.
  if (refusing >= limits.max_connections) {
    ErrorCode ec;
    socket.close(ec);
    return;
  }
  std::make_shared<Refusal>(*this, std::move(socket))->Start();
}

// Runs only when a new producer starts, so a finished thread may wait unjoined until then or until
// Stop.
void Server::Impl::JoinFinishedProducers() {
  std::erase_if(producer_threads, [](ProducerThread& p) {
    if (!p.finished->load()) return false;
    p.thread.join();
    return true;
  });
  std::erase_if(handoffs, [](const std::weak_ptr<Handoff>& h) { return h.expired(); });
}

void Server::Impl::StartProducer(std::shared_ptr<Handoff> handoff, Producer produce) {
  JoinFinishedProducers();
  handoffs.push_back(handoff);
  producers += 1;
  auto finished = std::make_shared<std::atomic<bool>>(false);
  // The worker holds the handoff itself, so the queue stays valid even after the session is gone.
  std::thread worker([this, handoff, produce = std::move(produce), finished] {
    HandoffWriter writer(*handoff);
    std::string error;
    try {
      error = produce(writer);
    } catch (const std::exception& e) {
      error = e.what();
    }
    {
      // The end and its error are set together under the lock and before the wake, so the pump
      // that the wake posts sees both.
      std::lock_guard lock(handoff->mutex);
      handoff->done = true;
      handoff->error = error;
    }
    handoff->wake();
    producers -= 1;
    finished->store(true);
  });
  producer_threads.push_back({std::move(worker), std::move(finished)});
}

void Server::Impl::Broadcast(std::string event) {
  events += 1;
  const auto shared = std::make_shared<const std::string>(std::move(event));
  std::erase_if(stream_sessions, [](const std::weak_ptr<Session>& s) { return s.expired(); });
  // A copy: sending may drop a client, which changes nothing here but is kept apart.
  const std::vector<std::weak_ptr<Session>> sessions = stream_sessions;
  for (const std::weak_ptr<Session>& weak : sessions) {
    if (const std::shared_ptr<Session> session = weak.lock()) session->Send(shared);
  }
}

void Server::Impl::Schedule(std::shared_ptr<net::steady_timer> timer,
                            std::chrono::milliseconds interval,
                            std::shared_ptr<std::function<void()>> work) {
  // The timer is set again only after the work has returned, so calls never overlap but drift: 20
  // ms of work at an interval of 100 ms runs about every 120 ms.
  timer->expires_after(interval);
  // The handler holds the timer, whose destruction would cancel the wait.
  timer->async_wait([this, timer, interval, work](ErrorCode ec) {
    if (ec) return;
    (*work)();
    Schedule(timer, interval, work);
  });
}

Statistics Server::Impl::Stats() const {
  // Each counter is read on its own, so the figures need not belong to exactly the same moment.
  Statistics s;
  s.accepted = accepted;
  s.refused = refused;
  s.open = open;
  s.requests = requests;
  s.timed_out = timed_out;
  s.header_too_large = header_too_large;
  s.bad_requests = bad_requests;
  s.streams = streams;
  s.dropped = dropped;
  s.producers = producers;
  s.events = events;
  return s;
}

Server::Server(Handler& handler, Limits limits) : impl_(std::make_unique<Impl>(handler, limits)) {}

Server::~Server() {
  Stop();
}

bool Server::Available() {
  return true;
}

bool Server::Start(const std::string& address, int port, std::string& error) {
  if (!impl_ || impl_->thread.joinable()) {
    error = "the server runs already";
    return false;
  }
  ErrorCode ec;
  const net::ip::address ip = net::ip::make_address(address, ec);
  if (ec) {
    error = "'" + address + "' is not an IP address";
    return false;
  }
  // Checked before the cast below, which would turn 65536 into 0, and that asks for any free port.
  if (port < 0 || port > 65535) {
    error = "the port " + std::to_string(port) + " is not one from 0 to 65535";
    return false;
  }
  const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
  tcp::acceptor& acceptor = impl_->acceptor;
  const auto failed = [&](const char* doing) {
    // The message is made before the close, which overwrites ec.
    error = std::string("cannot ") + doing + " " + address + ":" + std::to_string(port) + ": " +
            ec.message();
    acceptor.close(ec);
    return false;
  };
  if (acceptor.open(endpoint.protocol(), ec)) return failed("listen on");
  // Must come before bind to have an effect. It lets a restarted server take its port again while
  // old connections are still winding down.
  if (acceptor.set_option(net::socket_base::reuse_address(true), ec)) return failed("listen on");
  if (acceptor.bind(endpoint, ec)) return failed("listen on");
  if (acceptor.listen(net::socket_base::max_listen_connections, ec)) return failed("listen on");
  // Asked back from the socket, as for port 0 the system has just chosen one.
  impl_->port = acceptor.local_endpoint(ec).port();
  // This only queues the first accept. Its handler cannot run until the thread below runs the
  // event loop.
  impl_->Accept();
  const SignalsBlocked blocked;
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
  return true;
}

int Server::Port() const {
  return impl_ ? impl_->port : 0;
}

// The order matters. Once the event loop's thread is joined, nothing else touches the handoffs and
// producer threads, so they can be walked without a lock. Impl goes last, because a finishing
// producer still uses its event loop and counters.
void Server::Stop() {
  if (!impl_) return;
  Impl& impl = *impl_;
  if (impl.thread.joinable()) {
    impl.io.stop();
    impl.thread.join();
  }
  // Every producer still making a body is told its client is gone.
  for (const std::weak_ptr<Handoff>& weak : impl.handoffs) {
    if (const std::shared_ptr<Handoff> h = weak.lock()) {
      {
        std::lock_guard lock(h->mutex);
        h->closed = true;
      }
      h->room.notify_all();
    }
  }
  // Waits until each producer function returns. One blocked in Write wakes and gets false, while
  // one busy elsewhere is waited for until it ends.
  for (Impl::ProducerThread& p : impl.producer_threads) p.thread.join();
  impl.producer_threads.clear();
  impl_.reset();
}

void Server::Post(std::function<void()> work) {
  if (!impl_) return;
  net::post(impl_->io, std::move(work));
}

void Server::Broadcast(std::string event) {
  if (impl_) impl_->Broadcast(std::move(event));
}

void Server::Every(std::chrono::milliseconds interval, std::function<void()> work) {
  if (!impl_) return;
  Impl& impl = *impl_;
  // Posted because the tickers belong to the event loop's thread. The first call of the work comes
  // one interval later, not at once.
  net::post(impl.io, [&impl, interval, work = std::move(work)]() mutable {
    auto timer = std::make_shared<net::steady_timer>(impl.io);
    impl.tickers.push_back(timer);
    impl.Schedule(timer, interval, std::make_shared<std::function<void()>>(std::move(work)));
  });
}

Statistics Server::Stats() const {
  // After Stop there is no Impl, and all figures read zero.
  return impl_ ? impl_->Stats() : Statistics{};
}

}  // namespace gmecm::web
