#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace QuonApp {

// A fault applied to requests whose path matches `pattern` (a shell glob in which "*"
// also crosses "/"). The first matching rule that still has uses wins.
struct ContentFault {
  std::string pattern;
  int delayMs = 0;             // wait before answering
  bool drop = false;           // close the connection without an answer
  int status = 0;              // answer this HTTP status instead
  int64_t truncateAfter = -1;  // announce the whole length, send only this many body bytes
  int trickleMs = 0;           // send a file's body one byte per this many milliseconds
  int times = -1;              // matching requests it applies to; -1 for all

  // "PATTERN=KIND[:ARG][,KIND[:ARG]...]" with the kinds delay:MS, drop, status:CODE,
  // truncate:BYTES, trickle:MS and times:N, e.g. "/patch/*.zip=truncate:1024,times:1". Throws
  // std::invalid_argument naming what is wrong.
  static ContentFault Parse(const std::string& text);
  std::string Describe() const;
};

// One answered request, as logged.
struct ContentRequestRecord {
  std::string method;
  std::string path;
  int status = 0;
  int64_t bodyBytes = 0;                                     // bytes the answer carries (or would have, before a fault)
  std::string fault;                                         // the fault applied, "" for none
  std::vector<std::pair<std::string, std::string>> headers;  // the request's

  std::string Format() const;
};

// A local publisher server for tests, benchmarks and the demo: serves the files below
// a folder over HTTP/1.1 on 127.0.0.1 (GET and HEAD, sent from disk with sendfile; a
// single byte range as 206 with Content-Range, an unsatisfiable one as 416, several
// ranges as the whole file), echoes POST bodies back, and injects the configured faults.
// Files that resolve outside the folder (through links) are not served. Connections are
// served by a few event-loop threads, so slow or idle clients hold no thread: a request
// head must arrive within 10 s, an idle connection is closed after 5 s and a body that
// stalls for 10 s ends its connection. Only regular files are served. A GET or HEAD with
// a body and a request with two Content-Length fields are refused (400). The record
// callback is called on those threads.
class ContentServer {
 public:
  struct Options {
    std::string root;
    int port = 0;  // 0: an ephemeral port
    std::vector<ContentFault> faults;
    int threads = 2;  // event-loop threads (1-16), each serving any number of connections
    // Open connections at most; past it the one idle longest (else the one whose request
    // head has been arriving longest) is closed to make room.
    int maxConnections = 4096;
    // POST bodies held by all connections together at most (each is at most 256 MB); a
    // request past it is answered 503.
    uint64_t maxBufferedBodyBytes = 512ull << 20;
    std::function<void(const ContentRequestRecord&)> onRequest;
  };

  explicit ContentServer(Options options);
  ~ContentServer();  // stops
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  // Binds and starts serving on a thread of its own; false (see error()) when the
  // address cannot be bound or the root is not a folder.
  bool Start();
  // Ends delays early, stops accepting and joins the threads. Idempotent.
  void Stop();

  int port() const;
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string url(const std::string& path = "/") const;
  const std::string& error() const;
  // Replaces the fault rules; any thread.
  void SetFaults(std::vector<ContentFault> faults);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace QuonApp
