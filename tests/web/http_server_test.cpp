// The dashboard's HTTP server on loopback, with plain sockets as its clients: what it
// answers, how it streams, and what it does to clients that misbehave.

#include "web/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/http_client.hpp"
#include "support/qemu_user.hpp"
#include "support/steady_time.hpp"

namespace gmecm::web {
namespace {

using namespace std::chrono_literals;

using Client = test::HttpClient;

// Gives a page for each kind of reply: a whole text, an event stream, and bodies that a callback
// writes in pieces. The members at the end are atomic because the server's side sets them while
// the test's thread reads them.
class Pages final : public Handler {
 public:
  Reply Answer(const Request& request) override {
    if (request.path == "/") return Reply::Text(200, "hello", "text/html");
    if (request.path == "/events") {
      Reply reply;
      reply.kind = Reply::Kind::kEventStream;
      reply.content_type = "text/event-stream";
      // The body is what a new stream gets first. Its number 0 lets the order test count on from
      // here into the broadcasts 1 to 50.
      reply.body = "event: first\ndata: 0\n\n";
      return reply;
    }
    if (request.path == "/big") {
      Reply reply;
      reply.kind = Reply::Kind::kProduced;
      // 1000 pieces of 64 KiB make 62.5 MiB, far more than waits unread in the sockets' buffers,
      // so a client that leaves early goes while this loop still has pieces to write.
      reply.produce = [this](BodyWriter& out) {
        const std::string piece(64 * 1024, 'x');
        for (int i = 0; i < 1000; ++i) {
          if (!out.Write(piece)) {
            stopped = true;
            return std::string("the client went");
          }
          pieces += 1;
        }
        return std::string();
      };
      return reply;
    }
    if (request.path == "/small") {
      Reply reply;
      reply.kind = Reply::Kind::kProduced;
      reply.produce = [](BodyWriter& out) {
        for (const char* piece : {"one,", "two,", "three"})
          if (!out.Write(piece)) return std::string("gone");
        return std::string();
      };
      return reply;
    }
    if (request.path == "/fails") {
      Reply reply;
      reply.kind = Reply::Kind::kProduced;
      // The returned text is the error, empty when all went well. Nothing has been written at this
      // point, so the answer can still be a 500 with this text.
      reply.produce = [](BodyWriter&) { return std::string("the file is gone"); };
      return reply;
    }
    return Reply::Text(404, "no such page");
  }
  std::atomic<int> pieces{0};
  std::atomic<bool> stopped{false};
};

struct Running {
  explicit Running(Limits limits = {}) : server(pages, limits) {
    std::string error;
    // Port 0 has the system pick a free port, which Port() then gives. A constructor can't use
    // ASSERT_TRUE, so the result is kept for the tests to check.
    started = server.Start("127.0.0.1", 0, error);
    EXPECT_TRUE(started) << error;
  }
  // Must stay above the server: members are made in this order and destroyed in reverse, so the
  // handler outlives the server that calls it.
  Pages pages;
  Server server;
  bool started = false;
  int port() const { return server.Port(); }
};

TEST(HttpServer, AnswersGetsKeepsTheConnectionAndRefusesAnyOtherMethod) {
  SKIP_UNDER_QEMU_USER(
      "the server's thread never starts: qemu's user mode here hangs in the thread's creation "
      "(right after rt_sigaction 33)");
  if (!Server::Available()) GTEST_SKIP() << "built without the web server";
  Running r;
  ASSERT_TRUE(r.started);
  EXPECT_GT(r.port(), 0);
  Client c(r.port());
  ASSERT_TRUE(c.connected());
  // Both requests go out in one send, so the server must find where the first ends and answer the
  // second on the same connection.
  ASSERT_TRUE(c.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\nGET /nothing HTTP/1.1\r\nHost: x\r\n\r\n"));
  const std::string got = c.Read(3000, "no such page");
  EXPECT_NE(got.find("HTTP/1.1 200 OK"), std::string::npos) << got;
  EXPECT_NE(got.find("hello"), std::string::npos) << got;
  EXPECT_NE(got.find("HTTP/1.1 404"), std::string::npos) << got;

  for (const char* method : {"POST", "PUT", "DELETE"}) {
    Client other(r.port());
    ASSERT_TRUE(
        other.Send(std::string(method) + " / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"));
    const std::string answer = other.Read(3000, "changed");
    EXPECT_NE(answer.find("HTTP/1.1 405"), std::string::npos) << method << ": " << answer;
    EXPECT_TRUE(other.ClosedWithin(2000)) << method;
  }
  Client garbage(r.port());
  ASSERT_TRUE(garbage.Send("\x16\x03\x01 this is no HTTP\r\n\r\n"));
  EXPECT_NE(garbage.Read(3000, "Bad request").find("400"), std::string::npos);
}

TEST(HttpServer, AnEventStreamGetsItsFirstEventsThenEveryBroadcastInOrder) {
  SKIP_UNDER_QEMU_USER(
      "the server's thread never starts: qemu's user mode here hangs in the thread's creation "
      "(right after rt_sigaction 33)");
  if (!Server::Available()) GTEST_SKIP() << "built without the web server";
  Limits limits;
  limits.max_queued_events = 64;  // the 50 come at once
  Running r(limits);
  ASSERT_TRUE(r.started);
  Client c(r.port());
  ASSERT_TRUE(c.Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_NE(c.Read(3000, "data: 0").find("text/event-stream"), std::string::npos);
  // A broadcast goes to the streams open when it runs, so posting before this one is counted could
  // lose the first events.
  ASSERT_TRUE(test::WaitUntil([&] { return r.server.Stats().streams == 1; }, 3000, 5));
  for (int i = 1; i <= 50; ++i)
    r.server.Post([&r, i] { r.server.Broadcast("data: " + std::to_string(i) + "\n\n"); });
  const std::string got = c.Read(3000, "data: 50\n");
  std::size_t at = 0;
  for (int i = 0; i <= 50; ++i) {
    // Each search starts at the last hit, so order counts: if 7 came before 6, the search for 7
    // would start behind it and fail. The line end in the pattern keeps 5 from matching 50.
    const std::size_t found = got.find("data: " + std::to_string(i) + "\n", at);
    ASSERT_NE(found, std::string::npos) << i << " in " << got;
    at = found;
  }
}

TEST(HttpServer, AClientThatStopsReadingItsStreamIsDroppedAndTheOthersGoOn) {
  SKIP_UNDER_QEMU_USER(
      "the server's thread never starts: qemu's user mode here hangs in the thread's creation "
      "(right after rt_sigaction 33)");
  if (!Server::Available()) GTEST_SKIP() << "built without the web server";
  Limits limits;
  limits.max_queued_events = 8;
  limits.stream_send_buffer = 4096;
  Running r(limits);
  ASSERT_TRUE(r.started);
  Client stalled(r.port(), 4096);
  Client reader(r.port());
  ASSERT_TRUE(stalled.Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(reader.Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(test::WaitUntil([&] { return r.server.Stats().streams == 2; }, 3000, 5));
  // One event is 6 + 2000 + 2 = 2008 bytes, so two nearly fill a 4096-byte buffer. What the
  // stalled client leaves unread then piles up in its queue, which holds 8.
  const std::string event = "data: " + std::string(2000, 'v') + "\n\n";
  // The stalled client reads nothing; the reader reads all the while.
  for (int i = 0; i < 200 && r.server.Stats().dropped == 0; ++i) {
    r.server.Post([&r, event] { r.server.Broadcast(event); });
    // Keeps the reader's own queue from filling, which would get it dropped too, and spaces out
    // the posts.
    reader.Read(5);
  }
  EXPECT_EQ(r.server.Stats().dropped, 1u);
  EXPECT_TRUE(test::WaitUntil([&] { return r.server.Stats().streams == 1; }, 3000, 5));
  r.server.Post([&r] { r.server.Broadcast("data: still here\n\n"); });
  EXPECT_NE(reader.Read(3000, "still here").find("still here"), std::string::npos);
}

TEST(HttpServer, AProducedBodyComesInPiecesAndStopsWhenItsClientGoes) {
  SKIP_UNDER_QEMU_USER(
      "the server's thread never starts: qemu's user mode here hangs in the thread's creation "
      "(right after rt_sigaction 33)");
  if (!Server::Available()) GTEST_SKIP() << "built without the web server";
  Running r;
  ASSERT_TRUE(r.started);
  {
    Client c(r.port());
    ASSERT_TRUE(c.Send("GET /small HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::string got = c.Read(3000, "\r\n0\r\n\r\n");
    EXPECT_NE(got.find("Transfer-Encoding: chunked"), std::string::npos) << got;
    EXPECT_NE(got.find("three\r\n0\r\n\r\n"), std::string::npos) << got;
  }
  {
    Client c(r.port());
    ASSERT_TRUE(c.Send("GET /fails HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::string got = c.Read(3000, "gone");
    EXPECT_NE(got.find("HTTP/1.1 500"), std::string::npos) << got;
    EXPECT_NE(got.find("the file is gone"), std::string::npos) << got;
  }
  {
    Client c(r.port(), 4096);
    ASSERT_TRUE(c.Send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n"));
    // Reads only briefly; the end of the block then destroys the client while most of the body is
    // unsent. The Write that fails because of it sets stopped.
    c.Read(300, "xxxx");
  }  // gone after some pieces
  EXPECT_TRUE(test::WaitUntil([&] { return r.pages.stopped.load(); }, 5000, 10));
  EXPECT_LT(r.pages.pieces.load(), 1000);
  EXPECT_TRUE(test::WaitUntil([&] { return r.server.Stats().producers == 0; }, 3000, 5));
}

TEST(HttpServer, HostileClientsGetErrorsAndTheServerStillAnswers) {
  SKIP_UNDER_QEMU_USER(
      "the server's thread never starts: qemu's user mode here hangs in the thread's creation "
      "(right after rt_sigaction 33)");
  if (!Server::Available()) GTEST_SKIP() << "built without the web server";
  Limits limits;
  limits.max_connections = 16;
  limits.request_deadline = 300ms;
  Running r(limits);
  ASSERT_TRUE(r.started);

  // A header beyond the limit: 431, whether it comes in one line or in many.
  for (const std::string& header :
       {"X-Big: " + std::string(100'000, 'a') + "\r\n", std::string(2000, 'X') + ": 1\r\n"}) {
    Client c(r.port());
    std::string request = "GET / HTTP/1.1\r\nHost: x\r\n";
    // Ten times over, the long line adds about 1 MB and the short one 10 * 2005 = 20,050 bytes, so
    // the limit has to catch the sum of many lines as well as a single huge one.
    for (int i = 0; i < 10; ++i) request += header;
    // The result isn't checked, as the server may answer and close before it has taken the whole
    // request.
    c.Send(request + "\r\n");
    EXPECT_NE(c.Read(3000, "too large").find("HTTP/1.1 431"), std::string::npos);
    EXPECT_TRUE(c.ClosedWithin(2000));
  }
  EXPECT_GE(r.server.Stats().header_too_large, 2u);

  // Slowloris: a byte now and then, never the end of the header. It is cut at the deadline.
  {
    Client slow(r.port());
    ASSERT_TRUE(slow.Send("GET / HTTP/1.1\r\n"));
    bool cut = false;
    // A byte goes out about every 50 ms, so a timer that started anew with each byte would never
    // reach 300 ms. The deadline has to cover the whole request. 40 rounds allow up to 2 seconds
    // for the cut.
    for (int i = 0; i < 40 && !cut; ++i) {
      slow.Send("X");
      cut = slow.ClosedWithin(50);
    }
    EXPECT_TRUE(cut);
    // The server counts the cut once the connection is closed: on a loaded machine the client
    // may see the close first.
    EXPECT_TRUE(test::WaitUntil([&] { return r.server.Stats().timed_out >= 1u; }, 3000, 5))
        << "cut, but not for its deadline";
  }

  // Many connections at once: those over the limit are told to come back, or closed.
  {
    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = 0; i < 200; ++i) crowd.push_back(std::make_unique<Client>(r.port()));
    ASSERT_TRUE(test::WaitUntil([&] { return r.server.Stats().accepted >= 200; }, 5000, 10));
    EXPECT_LE(r.server.Stats().open, 16u);
    // The accepted count includes the refused: 200 connections less the 16 allowed leave 184.
    EXPECT_GE(r.server.Stats().refused, 184u);
    int busy = 0;
    // Each match adds 1. Not every client gets a 503: those within the limit have sent no request,
    // and some of the others are just closed, so the test asks for more than none. The short wait
    // keeps 200 reads within about 4 seconds.
    for (auto& c : crowd) busy += c->Read(20, "\r\n\r\n").find("503") != std::string::npos;
    EXPECT_GT(busy, 0);
  }
  // Once they are gone (the idle ones cut at the deadline), a client is served again.
  ASSERT_TRUE(test::WaitUntil([&] { return r.server.Stats().open == 0; }, 5000, 10));
  Client c(r.port());
  ASSERT_TRUE(c.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_NE(c.Read(3000, "hello").find("hello"), std::string::npos);
}

TEST(HttpServer, StartSaysWhyItCannotListen) {
  SKIP_UNDER_QEMU_USER(
      "the server's thread never starts: qemu's user mode here hangs in the thread's creation "
      "(right after rt_sigaction 33)");
  if (!Server::Available()) GTEST_SKIP() << "built without the web server";
  Pages pages;
  Server a(pages);
  std::string error;
  EXPECT_FALSE(a.Start("car.local", 0, error));
  EXPECT_NE(error.find("is not an IP address"), std::string::npos) << error;
  // The same server starts after its failed attempt, so a refused address must leave nothing
  // behind that blocks a second Start.
  ASSERT_TRUE(a.Start("127.0.0.1", 0, error)) << error;
  Server b(pages);
  EXPECT_FALSE(b.Start("127.0.0.1", a.Port(), error));
  EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(a.Port())), std::string::npos)
      << error;
}

}  // namespace
}  // namespace gmecm::web
