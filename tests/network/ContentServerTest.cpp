#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "ContentServer.h"
#include "HttpTestSupport.h"
#include "engine/WebRequest.h"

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
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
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
  for (const char* text : {"", "/x", "=drop", "/x=", "/x=explode", "/x=delay", "/x=delay:-1", "/x=status:42",
                           "/x=status:abc", "/x=truncate:1k", "/x=drop:1", "/x=drop,,status:404"}) {
    EXPECT_THROW(ContentFault::Parse(text), std::invalid_argument) << text;
  }
}

TEST(ContentServer, ServesOnlyBelowItsFolderAndLogsEachRequest) {
  LocalContent content({ContentFault::Parse("/once=status:503,times:1")});
  content.Put("/once", "second time lucky");
  content.Put("/dir/file.txt", "inside");
  QuonTest::WriteFile(content.scratch("secret.txt"), "outside the served folder");
  const int port = content.server().port();
  for (const char* target : {"/../secret.txt", "/dir/../../secret.txt", "/%2e%2e/secret.txt", "/dir"}) {
    const std::string answer =
        RawExchange(port, std::string("GET ") + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    SCOPED_TRACE(target);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 4")) << answer.substr(0, 40);
    EXPECT_EQ(answer.find("outside the served folder"), std::string::npos);
  }
  Engine::Player player{Engine::PlayerConfig{}};
  auto first = Engine::WebRequest::Create(content.url("/once"));
  first->SendWebRequest();
  ASSERT_TRUE(StepUntil(player, [&] { return first->isDone(); }));
  auto second = Engine::WebRequest::Create(content.url("/once"));
  second->SendWebRequest();
  ASSERT_TRUE(StepUntil(player, [&] { return second->isDone(); }));
  EXPECT_EQ(first->responseCode(), 503);
  EXPECT_EQ(second->text(), "second time lucky");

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
  StepUntil(
      player, [] { return false; }, 50);  // time for the request to reach the server
  QuonApp::ContentServer::Options options;
  options.root = content.root();
  options.port = content.server().port();
  QuonApp::ContentServer second(options);
  EXPECT_FALSE(second.Start());
  EXPECT_NE(second.error(), "");
  content.server().Stop();  // returns although a request is waiting out its delay
  ASSERT_TRUE(StepUntil(player, [&] { return request->isDone(); }));
  EXPECT_NE(request->error(), "");
}

TEST(ContentFault, TrickleSendsAFileAByteAtATime) {
  const ContentFault parsed = ContentFault::Parse("/slow/*=trickle:20,times:1");
  EXPECT_EQ(parsed.trickleMs, 20);
  EXPECT_EQ(parsed.Describe(), "trickle:20");
  EXPECT_THROW(ContentFault::Parse("/x=trickle"), std::invalid_argument);

  LocalContent content({parsed});
  content.Put("/slow/f.bin", "0123456789");
  const auto start = std::chrono::steady_clock::now();
  const std::string answer =
      RawExchange(content.server().port(), "GET /slow/f.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9 * 20));  // nine waits at least
  EXPECT_TRUE(answer.ends_with("\r\n\r\n0123456789")) << answer;
}
