/*
 * Drives the content server and its fault rules over real loopback connections. RawExchange writes
 * a request byte for byte and collects the answer until the connection ends, and Parse splits that
 * into status, headers and body. Connect serves the tests that hold connections open or feed them
 * in pieces. Where the player's own HTTP client matters, WebRequest sends the request and
 * StepUntil runs the frames it needs to finish. Files go into a temporary served folder, and what
 * must stay unreachable is placed outside it.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "ContentServer.h"
#include "HttpTestSupport.h"
#include "engine/web/WebRequest.h"

using QuonApp::ContentFault;
using namespace QuonHttpTest;

namespace {

// Sends `request` as it is (no URL clean-up on the way) and returns the whole answer.
std::string RawExchange(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  // Limits each recv to five seconds. The loop below ends when the server closes, on an error or
  // at this limit, so a request on a connection that stays open costs the full wait; what had
  // arrived by then is still returned.
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  // MSG_NOSIGNAL makes a send to a closed connection fail instead of raising SIGPIPE, which would
  // end the test program. A failed connect or a short send leaves the answer empty, and Parse
  // turns that into status 0.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return answer;
}

}  // namespace

TEST(ContentFault, ParsesEachKindAndRejectsTheRest) {
  struct Case {
    const char* text;
    const char* pattern;
    int delayMs;
    bool drop;
    int status;
    int64_t truncateAfter;
    int times;
  };
  const Case valid[] = {
      {"/patch/*.zip=truncate:1024", "/patch/*.zip", 0, false, 0, 1024, -1},
      {"*=delay:250", "*", 250, false, 0, -1, -1},
      {"/update.json=status:404,times:2", "/update.json", 0, false, 404, -1, 2},
      {"/a=b/*=drop", "/a=b/*", 0, true, 0, -1, -1},
      {"/x=delay:10,truncate:0", "/x", 10, false, 0, 0, -1},
  };
  for (const Case& c : valid) {
    SCOPED_TRACE(c.text);
    const ContentFault f = ContentFault::Parse(c.text);
    EXPECT_EQ(f.pattern, c.pattern);
    EXPECT_EQ(f.delayMs, c.delayMs);
    EXPECT_EQ(f.drop, c.drop);
    EXPECT_EQ(f.status, c.status);
    EXPECT_EQ(f.truncateAfter, c.truncateAfter);
    EXPECT_EQ(f.times, c.times);
  }
  // One slip refuses the whole rule: a missing pattern, action or value, a negative delay, a
  // status of two digits, trailing letters as in 1k, a value on drop, or an empty item between
  // commas.
  for (const char* text : {"", "/x", "=drop", "/x=", "/x=explode", "/x=delay", "/x=delay:-1", "/x=status:42",
                           "/x=status:abc", "/x=truncate:1k", "/x=drop:1", "/x=drop,,status:404"}) {
    EXPECT_THROW(ContentFault::Parse(text), std::invalid_argument) << text;
  }
}

TEST(ContentServer, ServesOnlyBelowItsFolderAndLogsEachRequest) {
  // times:1 uses the fault up on the first request, so the second one reaches the file.
  LocalContent content({ContentFault::Parse("/once=status:503,times:1")});
  content.Put("/once", "second time lucky");
  content.Put("/dir/file.txt", "inside");
  // Lies directly above the served folder, so a single step up with ".." would reach it.
  QuonTest::WriteFile(content.scratch("secret.txt"), "outside the served folder");
  const int port = content.server().port();
  using namespace std::string_literals;
  // The s suffix keeps the zero byte inside the last target. As a plain C string it would end at
  // "/dir/file.txt", which exists and would rightly be answered with 200. "/dir" checks that a
  // folder is refused as well.
  for (const std::string& target : {"/../secret.txt"s, "/dir/../../secret.txt"s, "/%2e%2e/secret.txt"s, "/dir"s,
                                    "/dir/file.txt%00.png"s, "/dir/file.txt\0.png"s}) {
    const std::string answer = RawExchange(port, "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    SCOPED_TRACE(target);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 4")) << answer.substr(0, 40);
    EXPECT_EQ(answer.find("outside the served folder"), std::string::npos);
  }
  Engine::Player player{Engine::PlayerConfig{}};
  auto first = Engine::WebRequest::Create(content.url("/once"));
  first->SendWebRequest();
  // The first request has to finish before the second is sent, or it would be open which of them
  // meets the fault.
  ASSERT_TRUE(StepUntil(player, [&] { return first->isDone(); }));
  auto second = Engine::WebRequest::Create(content.url("/once"));
  second->SendWebRequest();
  ASSERT_TRUE(StepUntil(player, [&] { return second->isDone(); }));
  EXPECT_EQ(first->responseCode(), 503);
  EXPECT_EQ(second->text(), "second time lucky");

  // The filter keeps the raw requests above out of the comparison. A line holds method, path,
  // status, body bytes and the fault that applied: 17 is the length of "second time lucky", and
  // the fault is shown without its times part.
  std::vector<std::string> lines;
  for (const auto& r : content.records())
    if (r.path == "/once") lines.push_back(r.Format());
  EXPECT_EQ(lines, (std::vector<std::string>{"GET /once 503 0 fault=status:503", "GET /once 200 17"}));
}

TEST(ContentServer, StopEndsPendingDelaysAndReportsABusyPort) {
  LocalContent content({ContentFault::Parse("*=delay:60000")});
  content.Put("/x", "x");
  Engine::Player player{Engine::PlayerConfig{}};
  auto request = Engine::WebRequest::Create(content.url("/x"));
  request->SendWebRequest();
  // The condition never holds, so the player simply steps until the bound is reached. Without
  // this, Stop could run before there is a delayed request to interrupt.
  StepUntil(
      player, [] { return false; }, 50);  // time for the request to reach the server
  QuonApp::ContentServer::Options options;
  options.root = content.root();
  options.port = content.server().port();
  QuonApp::ContentServer second(options);
  // The first server still holds the port, so Start has to fail with a message and not settle on
  // another port.
  EXPECT_FALSE(second.Start());
  EXPECT_NE(second.error(), "");
  content.server().Stop();  // returns although a request is waiting out its delay
  // The client has to see the cut connection as a failed request, not as an empty success.
  ASSERT_TRUE(StepUntil(player, [&] { return request->isDone(); }));
  EXPECT_NE(request->error(), "");
}

namespace {

// One parsed answer. Header names keep the server's spelling, so look-ups are case-sensitive, and
// a repeated header keeps its last value.
struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
};

// Splits a raw HTTP/1.1 answer; status 0 when there is none.
Answer Parse(const std::string& raw) {
  Answer a;
  const size_t end = raw.find("\r\n\r\n");
  // In "HTTP/1.1 206 ..." the code starts at offset 9 and takes three characters, so anything
  // under 12 characters cannot hold one.
  if (raw.size() < 12 || end == std::string::npos) return a;
  a.status = std::stoi(raw.substr(9, 3));
  size_t at = raw.find("\r\n") + 2;
  // The blank line's four characters begin with the last header's own line end. That header is
  // therefore still read, after which at is end + 2 and the loop stops. With no headers at all, at
  // starts beyond end and the loop is skipped.
  while (at < end) {
    const size_t eol = raw.find("\r\n", at);
    const std::string line = raw.substr(at, eol - at);
    const size_t colon = line.find(':');
    a.headers[line.substr(0, colon)] = line.substr(colon + 2);
    at = eol + 2;
  }
  // Takes everything after the head, so a second answer on the same connection would show up in
  // the body.
  a.body = raw.substr(end + 4);
  return a;
}

// Returns an open socket that the caller must close, or -1 when the connection fails. No receive
// time-out is set; tests that read from it set their own.
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

TEST(ContentServer, RangesGetPartialAnswersOrTheWholeFile) {
  LocalContent content;
  // Each byte is the digit of its offset, so a body shows directly which offsets were sent.
  content.Put("/ten.bin", "0123456789");
  // With ten bytes the last offset is 9. A suffix counts from the end: -3 gives 10 - 3 = 7 to 9,
  // and -30 is cut to the whole file but still answered with 206. An end of 100 is cut to 9. A
  // start of 10 or a suffix of 0 selects no byte and gives 416, with the size in Content-Range.
  struct Case {
    const char* range;
    int status;
    const char* contentRange;  // "" for none
    const char* body;
  };
  // clang-format off
  const Case cases[] = {
      {"bytes=0-3", 206, "bytes 0-3/10", "0123"},
      {"bytes=5-", 206, "bytes 5-9/10", "56789"},
      {"bytes=-3", 206, "bytes 7-9/10", "789"},
      {"bytes=-30", 206, "bytes 0-9/10", "0123456789"},
      {"bytes=8-100", 206, "bytes 8-9/10", "89"},
      {"bytes = 2-2", 206, "bytes 2-2/10", "2"},
      {"bytes=10-", 416, "bytes */10", ""},
      {"bytes=-0", 416, "bytes */10", ""},
      {"bytes=0-,0-", 200, "", "0123456789"},  // several ranges: the whole file
      {"bytes=1-2,4-5", 200, "", "0123456789"},
      {"bytes=3-1", 200, "", "0123456789"},  // not a range: ignored
      {"items=0-1", 200, "", "0123456789"},
      {"bytes=x-1", 200, "", "0123456789"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    Answer a = Parse(RawExchange(content.server().port(), std::string("GET /ten.bin HTTP/1.1\r\nRange: ") + c.range +
                                                              "\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.body);
    EXPECT_EQ(a.headers["Content-Length"], std::to_string(std::string(c.body).size()));
    if (*c.contentRange) {
      EXPECT_EQ(a.headers["Content-Range"], c.contentRange);
    } else {
      // count is used because indexing the map would insert the missing header and hide the
      // difference.
      EXPECT_EQ(a.headers.count("Content-Range"), 0u);
    }
  }
  // HEAD tells the same without a body; a validator it cannot match gets the whole file.
  Answer head = Parse(
      RawExchange(content.server().port(), "HEAD /ten.bin HTTP/1.1\r\nRange: bytes=2-4\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(head.status, 206);
  // Offsets 2 to 4 are three bytes: the length is announced although no body follows.
  EXPECT_EQ(head.headers["Content-Length"], "3");
  EXPECT_EQ(head.body, "");
  Answer ifRange =
      Parse(RawExchange(content.server().port(),
                        "GET /ten.bin HTTP/1.1\r\nRange: bytes=2-4\r\nIf-Range: \"x\"\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(ifRange.status, 200);
  EXPECT_EQ(ifRange.body, "0123456789");

  // Two ranges of a big file: the whole file, not a short multipart body.
  const std::string big(10 << 20, 'b');
  content.Put("/big.bin", big);
  Answer whole = Parse(
      RawExchange(content.server().port(), "GET /big.bin HTTP/1.1\r\nRange: bytes=0-,0-\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(whole.status, 200);
  // Compared inside EXPECT_TRUE so that a failure prints the size and not ten megabytes of text.
  EXPECT_TRUE(whole.body == big) << whole.body.size() << " bytes";
  std::vector<std::string> lines;
  for (const auto& r : content.records()) lines.push_back(r.Format());
  // The log counts the body bytes sent: 4 belongs to "bytes=0-3", and a refused range counts 0.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "GET /ten.bin 206 4"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "GET /ten.bin 416 0"), lines.end());
}

TEST(ContentServer, ResumedDownloadGetsTheRestOfTheFile) {
  LocalContent content;
  std::string body(300000, '\0');
  // The pattern repeats only after 256 bytes, as 7 and 256 share no factor. A body that starts a
  // few bytes off therefore fails the comparison.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  content.Put("/patch.zip", body);
  Answer rest = Parse(RawExchange(content.server().port(),
                                  "GET /patch.zip HTTP/1.1\r\nRange: bytes=100000-\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(rest.status, 206);
  // The last offset is the size less one, so 200000 bytes remain.
  EXPECT_EQ(rest.headers["Content-Range"], "bytes 100000-299999/300000");
  EXPECT_TRUE(rest.body == body.substr(100000));
}

TEST(ContentServer, LinksThatLeaveTheFolderAreNotServed) {
  LocalContent content;
  content.Put("/dir/file.txt", "inside");
  QuonTest::WriteFile(content.scratch("secret.txt"), "outside the served folder");
  // A relative link is resolved from the folder it lies in, so this one points to the secret
  // beside the served folder.
  std::filesystem::create_symlink("../secret.txt", content.root() + "/leak.txt");
  // With this link, "/up/secret.txt" leaves the folder without any ".." in the request. Checking
  // the text of the path is not enough; the place it resolves to decides.
  std::filesystem::create_symlink(content.scratch(""), content.root() + "/up");
  std::filesystem::create_symlink("dir/file.txt", content.root() + "/alias.txt");
  for (const char* target : {"/leak.txt", "/up/secret.txt"}) {
    SCOPED_TRACE(target);
    Answer a = Parse(
        RawExchange(content.server().port(), std::string("GET ") + target + " HTTP/1.1\r\nConnection: close\r\n\r\n"));
    // The same status as for a missing file, so the answer does not tell that the link exists.
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.body.find("outside"), std::string::npos);
  }
  // Links that stay inside are served, relative or absolute.
  std::filesystem::create_symlink(content.root() + "/dir/file.txt", content.root() + "/absolute.txt");
  for (const char* target : {"/alias.txt", "/absolute.txt"}) {
    SCOPED_TRACE(target);
    Answer inside = Parse(
        RawExchange(content.server().port(), std::string("GET ") + target + " HTTP/1.1\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(inside.status, 200);
    EXPECT_EQ(inside.body, "inside");
  }
}

// Scripts replace the served folder while the server runs (rendered for its port).
TEST(ContentServer, AFolderReplacedWhileServingIsServedAnew) {
  LocalContent content;
  content.Put("/a.txt", "before");
  const auto get = [&] {
    return Parse(RawExchange(content.server().port(), "GET /a.txt HTTP/1.1\r\nConnection: close\r\n\r\n"));
  };
  EXPECT_EQ(get().body, "before");
  // The folder created below is a new one under the old path. A server that kept the old folder
  // open, or remembered the file, would go on answering from what is gone.
  std::filesystem::remove_all(content.root());
  // While the folder is missing the server has to stay up and answer 404.
  EXPECT_EQ(get().status, 404);
  std::filesystem::create_directories(content.root());
  content.Put("/a.txt", "after");
  Answer a = get();
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "after");
}

// Bounds, not timings: a normal request is answered within a small part of the time-outs
// while slow and idle clients hold connections; the slow ones are closed by the time-out.
TEST(ContentServer, SlowAndIdleClientsDoNotHoldUpOthers) {
  LocalContent content;
  content.Put("/x.txt", "served");
  const int port = content.server().port();
  // The sockets stay open until the end of the test, so 400 connections are held while the normal
  // requests run.
  std::vector<int> held;
  for (int i = 0; i < 100; ++i) {  // a head that never ends
    const int fd = Connect(port);
    ASSERT_GE(fd, 0);
    // The blank line that would end the head is missing, so the server has to go on waiting for
    // more.
    const std::string part = "GET /x.txt HTTP/1.1\r\nHost: x\r\n";
    ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
    held.push_back(fd);
  }
  for (int i = 0; i < 300; ++i) {  // nothing sent at all
    const int fd = Connect(port);
    ASSERT_GE(fd, 0);
    held.push_back(fd);
  }
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    Answer a = Parse(RawExchange(port, "GET /x.txt HTTP/1.1\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(a.body, "served");
    // Three seconds is below RawExchange's own five-second limit, so an exchange that only ends by
    // that limit fails here too.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  }
  // The slow head is cut off: the server closes the connection (recv sees the end).
  timeval timeout{60, 0};
  ::setsockopt(held.front(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char byte;
  // recv gives 0 when the other side has closed and -1 when the 60 seconds run out, so 0 proves
  // the close. The front socket is one of the slow heads, as those were added first.
  EXPECT_EQ(::recv(held.front(), &byte, 1, 0), 0);
  for (int fd : held) ::close(fd);
}

TEST(ContentServer, TheConnectionLimitMakesRoomByClosingIdleOrSlowOnes) {
  QuonTest::TempDir dir;
  QuonTest::WriteFile(dir / "x.txt", "served");
  // Clients that send nothing, and clients whose next head trickles and never ends: each
  // of those has had a first answer, so the server has read the start of the second.
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "slow head" : "idle");
    QuonApp::ContentServer::Options options;
    options.root = dir.path();
    options.maxConnections = 20;
    options.threads = 1;
    QuonApp::ContentServer server(options);
    ASSERT_TRUE(server.Start()) << server.error();
    std::vector<int> held;
    // Forty idle clients are twice the limit, so room has to be made while they are still
    // connecting. Twenty slow ones fill it exactly, and the requests further down need a place
    // freed.
    for (int i = 0; i < (slow ? 20 : 40); ++i) {
      held.push_back(Connect(server.port()));
      if (!slow) continue;
      // Sent in one piece: the first request is complete, the second lacks its blank line. Neither
      // asks for Connection: close, so the connection stays in use after the first answer.
      const std::string requests = "GET /x.txt HTTP/1.1\r\n\r\nGET /x.txt HTTP/1.1\r\nHost: x\r\n";
      ASSERT_EQ(::send(held.back(), requests.data(), requests.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(requests.size()));
      timeval timeout{30, 0};
      ::setsockopt(held.back(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      std::string first;
      char buf[4096];
      // Stops at the end of the body, because the connection remains open and another recv would
      // wait for the time-out.
      for (ssize_t n; !first.ends_with("served") && (n = ::recv(held.back(), buf, sizeof buf, 0)) > 0;)
        first.append(buf, static_cast<size_t>(n));
      ASSERT_TRUE(first.ends_with("served")) << first;
    }
    for (int i = 0; i < 5; ++i) {
      Answer a = Parse(RawExchange(server.port(), "GET /x.txt HTTP/1.1\r\nConnection: close\r\n\r\n"));
      EXPECT_EQ(a.body, "served");
    }
    for (int fd : held) ::close(fd);
  }
}

TEST(ContentServer, BodiesWhereNoneBelongAndDoubleLengthsAreRefused) {
  LocalContent content;
  content.Put("/x.txt", "served");
  content.Put("/secret.txt", "smuggled");
  // The first body is itself a request: if its length were ignored, it would be read as the next
  // one and answered with "smuggled". In the third case the same header comes twice in different
  // case; going by 3 would leave "de" of "abcde" to be taken for a new request. A length of 0
  // means no body and is accepted.
  struct Case {
    const char* request;
    int status;
  };
  const Case cases[] = {
      {"GET /x.txt HTTP/1.1\r\nContent-Length: 26\r\n\r\nGET /secret.txt HTTP/1.1\r\n\r\n", 400},
      {"HEAD /x.txt HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"POST /echo HTTP/1.1\r\nContent-Length: 3\r\ncontent-length: 5\r\n\r\nabcde", 400},
      {"GET /x.txt HTTP/1.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const std::string raw = RawExchange(content.server().port(), c.request);
    EXPECT_EQ(Parse(raw).status, c.status) << raw;
    EXPECT_EQ(raw.find("smuggled"), std::string::npos) << raw;  // one answer, nothing more
  }
}

TEST(ContentServer, BufferedBodiesAreBoundedInTotal) {
  QuonTest::TempDir dir;
  QuonApp::ContentServer::Options options;
  options.root = dir.path();
  // One body of 800 bytes fits, two would need 1600.
  options.maxBufferedBodyBytes = 1000;
  QuonApp::ContentServer server(options);
  ASSERT_TRUE(server.Start()) << server.error();
  // Left without its final blank line, so that the first request can add an Expect header before
  // closing the head.
  const std::string head = "POST /echo HTTP/1.1\r\nContent-Length: 800\r\nConnection: close\r\n";
  // The first body is taken (the server says so before it arrives) and held...
  const int first = Connect(server.port());
  const std::string expect = head + "Expect: 100-continue\r\n\r\n";
  ASSERT_EQ(::send(first, expect.data(), expect.size(), MSG_NOSIGNAL), static_cast<ssize_t>(expect.size()));
  timeval timeout{30, 0};
  ::setsockopt(first, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char buf[4096];
  const ssize_t n = ::recv(first, buf, sizeof buf, 0);
  ASSERT_GT(n, 0);
  // The interim 100 shows that the length has been accepted and counts towards the total, although
  // no body byte has been sent yet.
  EXPECT_EQ(Parse(std::string(buf, static_cast<size_t>(n))).status, 100);
  // ...so a second one that would pass the total is refused,
  // (the head alone: a body the server never reads would reset the connection)
  EXPECT_EQ(Parse(RawExchange(server.port(), head + "\r\n")).status, 503);
  // and taken again once the first has been answered (its connection closed).
  const std::string body(800, 'a');
  ASSERT_EQ(::send(first, body.data(), body.size(), MSG_NOSIGNAL), 800);
  std::string answer;
  // Reading until the server closes makes sure that it is done with the first body, so its 800
  // bytes are free before the next request asks for as many.
  for (ssize_t got; (got = ::recv(first, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(got));
  ::close(first);
  EXPECT_EQ(Parse(answer).body, body);
  EXPECT_EQ(Parse(RawExchange(server.port(), head + "\r\n" + std::string(800, 'c'))).body, std::string(800, 'c'));
}

TEST(ContentServer, OnlyRegularFilesAreOpened) {
  LocalContent content;
  content.Put("/x.txt", "served");
  // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here. A
  // server that opened it without precaution would hang.
  ASSERT_EQ(::mkfifo((content.root() + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(content.scratch("outside.fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(content.scratch("outside.fifo"), content.root() + "/outside");
  // Reading this device never reaches an end, so there is no size to announce and no last byte to
  // send.
  std::filesystem::create_symlink("/dev/zero", content.root() + "/zero");
  for (const char* target : {"/fifo", "/outside", "/zero"}) {
    SCOPED_TRACE(target);
    const std::string request = std::string("GET ") + target + " HTTP/1.1\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(Parse(RawExchange(content.server().port(), request)).status, 404);
  }
  // An ordinary file is still served afterwards, so the refused targets have not left the server
  // stuck.
  EXPECT_EQ(Parse(RawExchange(content.server().port(), "GET /x.txt HTTP/1.1\r\nConnection: close\r\n\r\n")).body,
            "served");
}

TEST(ContentFault, TrickleSendsAFileAByteAtATime) {
  const ContentFault parsed = ContentFault::Parse("/slow/*=trickle:20,times:1");
  EXPECT_EQ(parsed.trickleMs, 20);
  // The description names the action alone; the times part is left out, as in the request log.
  EXPECT_EQ(parsed.Describe(), "trickle:20");
  EXPECT_THROW(ContentFault::Parse("/x=trickle"), std::invalid_argument);

  LocalContent content({parsed});
  content.Put("/slow/f.bin", "0123456789");
  const auto start = std::chrono::steady_clock::now();
  const std::string answer =
      RawExchange(content.server().port(), "GET /slow/f.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  // Ten bytes have nine gaps, which makes 180 ms. Only the lower bound is checked, since a busy
  // machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9 * 20));  // nine waits at least
  // The body has to follow the blank line directly and unchanged, with no chunk sizes between the
  // bytes.
  EXPECT_TRUE(answer.ends_with("\r\n\r\n0123456789")) << answer;
}
