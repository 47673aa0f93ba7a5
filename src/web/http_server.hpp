#pragma once
// A small read-only HTTP/1.1 server on its own thread: the HTTP of Boost.Beast over
// Boost.Asio's event loop, where one thread serves every connection, with every limit a server on a
// car's Wi-Fi needs written down in Limits. It knows nothing of the program: a Handler
// answers each request, and the answer is one of three kinds:
//
//   kText         a whole body from memory (a page file, a JSON list, an error)
//   kEventStream  Server-Sent Events: the body is the stream's first events; after them the
//                 client gets every Broadcast, in order, until it goes or falls behind
//   kProduced     a body made piece by piece by a function on a thread of its own (a file
//                 read, an export), handed over through a queue of a few pieces
//
// Only GET is answered (405 otherwise): no request can change anything. What no client may
// do: hold a connection open without finishing its request (the whole request header must
// come within request_deadline: a slowloris client is cut off), send more header than
// header_limit (431), open more than max_connections at once (the next ones get a short
// 503 and are closed; beyond twice as many they are closed at once), fall behind an event
// stream (a client whose queue holds max_queued_events, or whose write has not gone out
// within write_deadline, is dropped: the server never waits for a client). A produced body
// whose client stops reading stops its producer. The thread blocks the quit and job
// control signals, which stay the main thread's.
//
// Post, Every and the statistics may be called from any thread while the server runs;
// Broadcast only on the server's thread (from a function Post or Every ran there, or from the
// handler); Start and Stop from the thread that owns the server, after which Post does
// nothing.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gmecm::web {

struct Limits {
  int max_connections = 64;    // open at once; more get 503
  int max_event_streams = 32;  // of them event streams
  int max_producers = 2;       // produced bodies at once (each a thread)
  std::size_t header_limit = 8 * 1024;
  std::chrono::milliseconds request_deadline{10'000};  // for a whole request header
  std::chrono::milliseconds write_deadline{5'000};     // for one write to a client
  std::size_t max_queued_events = 32;                  // per event stream: some 3 s of packs
  int stream_send_buffer = 32 * 1024;                  // SO_SNDBUF of an event stream
};

struct Request {
  std::string target;  // as sent: "/logs?x=1"
  std::string path;    // the target up to a '?': "/logs"
};

// Hands the pieces of a produced body to the client; false once the client is gone (the
// producer then stops).
class BodyWriter {
 public:
  virtual ~BodyWriter() = default;
  virtual bool Write(std::string_view piece) = 0;
};

// Makes a produced body: returns an empty text when the body is complete, else what went
// wrong. Before its first piece the failure becomes a 500 answer with these words; after it
// the connection is cut without the body's end, so that the client sees a broken download
// rather than a short file taken for whole.
using Producer = std::function<std::string(BodyWriter&)>;

struct Reply {
  enum class Kind { kText, kEventStream, kProduced };
  Kind kind = Kind::kText;
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;  // kText: the body; kEventStream: the first events
  std::vector<std::pair<std::string, std::string>> headers;
  Producer produce;  // kProduced

  static Reply Text(int status, std::string body,
                    std::string content_type = "text/plain; charset=utf-8");
};

class Handler {
 public:
  virtual ~Handler() = default;
  // Runs on the server's thread, for every GET.
  virtual Reply Answer(const Request& request) = 0;
};

// What the server has seen, for tests and benchmarks.
struct Statistics {
  std::uint64_t accepted = 0;          // connections taken
  std::uint64_t refused = 0;           // over max_connections (503 or closed)
  std::uint64_t open = 0;              // open now
  std::uint64_t requests = 0;          // requests answered
  std::uint64_t timed_out = 0;         // requests cut off at request_deadline
  std::uint64_t header_too_large = 0;  // 431
  std::uint64_t bad_requests = 0;      // 400, 405
  std::uint64_t streams = 0;           // event streams open now
  std::uint64_t dropped = 0;           // event stream clients dropped for falling behind
  std::uint64_t producers = 0;         // produced bodies running now
  std::uint64_t events = 0;            // events broadcast
};

class Server {
 public:
  explicit Server(Handler& handler, Limits limits = {});
  ~Server();  // Stop()
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on `address` (an IPv4 or IPv6 address; not a host name) and `port` (0: one the
  // system picks) and starts the thread; false with the words in `error`.
  bool Start(const std::string& address, int port, std::string& error);
  // The port listened on (the one picked for 0); 0 before Start.
  int Port() const;
  // Ends every connection and the thread, and waits for the producers to stop.
  void Stop();
  // Runs `work` on the server's thread. Nothing after Stop.
  void Post(std::function<void()> work);
  // Sends `event` (whole Server-Sent Events text, "event: ...\ndata: ...\n\n") to every
  // event stream.
  void Broadcast(std::string event);
  // Calls `work` every `interval` on the server's thread until Stop.
  void Every(std::chrono::milliseconds interval, std::function<void()> work);
  Statistics Stats() const;
  // Whether this build holds the server (it is optional at build time).
  static bool Available();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace gmecm::web
