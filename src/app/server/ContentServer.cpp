#include "ContentServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <linux/openat2.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "HttpRequestHead.h"
#include "engine/files/RegularFile.h"

namespace QuonApp {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxHead = 16 * 1024;
constexpr size_t kMaxPostBody = 256u << 20;
// A request's head must arrive whole within this, however slowly its bytes come.
constexpr auto kHeadTimeout = std::chrono::seconds(10);
// How long a connection may wait for its first or next request.
constexpr auto kIdleTimeout = std::chrono::seconds(5);
// How long a body going either way may make no progress.
constexpr auto kStallTimeout = std::chrono::seconds(10);
constexpr size_t kSendChunk = 8u << 20;
constexpr int kMaxLoops = 16;

// Reads the number of a fault argument and throws invalid_argument for empty text, trailing
// characters, a negative value or overflow. errno has to be cleared first, because strtoll sets it
// on overflow but does not reset it on success.
int64_t ParseNumber(const std::string& text, const std::string& kind) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < 0)
    throw std::invalid_argument("fault " + kind + ": \"" + text + "\" is not a number");
  return value;
}

const char* ContentType(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const size_t dot = name.rfind('.');
  // As a path's extension: none for a name that only starts with a dot.
  const std::string_view ext = dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot);
  if (ext == ".json") return "application/json";
  if (ext == ".txt" || ext == ".list" || ext == ".lua") return "text/plain; charset=utf-8";
  if (ext == ".zip") return "application/zip";
  return "application/octet-stream";
}

// A path below the root: no "..", no empty name at the start.
bool SafePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  size_t start = 1;
  while (start <= path.size()) {
    // Without a further slash find gives npos, which min turns into the end of the path. Whole
    // names are compared, so "/a/../b" is refused and "/a..b" passes.
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment(path.data() + start, end - start);
    if (segment == "..") return false;
    start = end + 1;
  }
  // A raw NUL can still arrive in the request line, and open would stop reading the path there, so
  // the name checked and the name opened would differ.
  return path.find('\0') == std::string::npos;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

struct Connection {
  enum class State { Head, Body, Delay, Write, Trickle };
  // Bytes of POST bodies held by all connections, and what this one holds of it (its
  // announced length, from the head until its echo is sent).
  std::atomic<uint64_t>* bodyBudget = nullptr;
  uint64_t bodyReserved = 0;
  int fd = -1;
  uint32_t watched = 0;  // the events epoll reports for it now
  State state = State::Head;
  bool idle = true;  // no byte of the next request yet
  Clock::time_point deadline;
  std::string in;  // received, not yet used

  HttpRequestHead req;
  size_t bodyLength = 0;
  std::string body;
  std::optional<ContentFault> fault;
  bool faultTaken = false;
  bool keepAlive = true;

  // The answer: `out` (head and any body from memory), then `fileLeft` bytes of `file`.
  std::string out;
  size_t outSent = 0;
  int file = -1;
  off_t fileOffset = 0;
  uint64_t fileLeft = 0;
  bool closeWhenSent = false;

  ~Connection() {
    ReleaseBody();
    if (file >= 0) ::close(file);
    if (fd >= 0) ::close(fd);
  }
  void ReleaseBody() {
    if (bodyReserved > 0) bodyBudget->fetch_sub(bodyReserved);
    bodyReserved = 0;
  }
  void ResetForNextRequest() {
    ReleaseBody();
    req = HttpRequestHead();
    body.clear();
    bodyLength = 0;
    fault.reset();
    faultTaken = false;
    out.clear();
    outSent = 0;
    if (file >= 0) ::close(file);
    file = -1;
    fileLeft = 0;
    closeWhenSent = false;
  }
};

}  // namespace

// --- faults ----------------------------------------------------------------------------

ContentFault ContentFault::Parse(const std::string& text) {
  const size_t eq = text.rfind('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
    throw std::invalid_argument("fault \"" + text + "\": expected PATTERN=KIND[:ARG][,KIND[:ARG]...]");
  ContentFault fault;
  fault.pattern = text.substr(0, eq);
  const std::string kinds = text.substr(eq + 1);
  size_t start = 0;
  // The bound includes the size so that a trailing comma yields an empty item, which is refused as
  // an unknown kind, instead of being passed over.
  while (start <= kinds.size()) {
    const size_t comma = std::min(kinds.find(',', start), kinds.size());
    const std::string item = kinds.substr(start, comma - start);
    const size_t colon = item.find(':');
    const std::string kind = item.substr(0, colon);
    const std::string arg = colon == std::string::npos ? "" : item.substr(colon + 1);
    if (kind == "drop" && colon == std::string::npos) {
      fault.drop = true;
    } else if (kind == "delay") {
      fault.delayMs = static_cast<int>(std::min<int64_t>(ParseNumber(arg, kind), 3600 * 1000));
    } else if (kind == "status") {
      const int64_t code = ParseNumber(arg, kind);
      if (code < 100 || code > 599) throw std::invalid_argument("fault status: " + arg + " is not an HTTP status");
      fault.status = static_cast<int>(code);
    } else if (kind == "truncate") {
      fault.truncateAfter = ParseNumber(arg, kind);
    } else if (kind == "trickle") {
      fault.trickleMs = static_cast<int>(std::clamp<int64_t>(ParseNumber(arg, kind), 1, 60 * 1000));
    } else if (kind == "times") {
      // With times:0 the fault is never used, as TakeFault skips it.
      fault.times = static_cast<int>(std::min<int64_t>(ParseNumber(arg, kind), INT32_MAX));
    } else {
      throw std::invalid_argument("fault \"" + text + "\": unknown kind \"" + item + "\"");
    }
    start = comma + 1;
  }
  return fault;
}

std::string ContentFault::Describe() const {
  std::string out;
  auto add = [&out](const std::string& part) { out += (out.empty() ? "" : ",") + part; };
  if (delayMs > 0) add("delay:" + std::to_string(delayMs));
  if (drop) add("drop");
  if (status > 0) add("status:" + std::to_string(status));
  if (truncateAfter >= 0) add("truncate:" + std::to_string(truncateAfter));
  if (trickleMs > 0) add("trickle:" + std::to_string(trickleMs));
  return out;
}

std::string ContentRequestRecord::Format() const {
  std::string line = method + " " + path + " " + std::to_string(status) + " " + std::to_string(bodyBytes);
  if (!fault.empty()) line += " fault=" + fault;
  return line;
}

// --- server ----------------------------------------------------------------------------

// Connections are served by a few event loops sharing the listening socket, so that a
// connection costs no thread: clients that send slowly or not at all only hold a socket,
// and their time-outs close them. File bodies go out with sendfile.
struct ContentServer::Impl {
  struct Loop {
    int epoll = -1;
    int wake = -1;
    std::unordered_map<int, std::unique_ptr<Connection>> connections;
    std::thread thread;
    // The served folder as last opened, for opens that stay below it; opened again
    // when the path names another folder (a script may replace it while serving).
    int rootFd = -1;
    dev_t rootDev = 0;
    ino_t rootIno = 0;
    ~Loop() {
      if (rootFd >= 0) ::close(rootFd);
    }
  };

  Options options;
  std::string canonicalRoot;  // with a trailing "/"
  int listenFd = -1;
  int port = -1;
  std::string error;
  std::vector<std::unique_ptr<Loop>> loops;
  std::atomic<size_t> open{0};
  std::atomic<uint64_t> bufferedBodies{0};  // see Connection::bodyBudget
  std::atomic<bool> stopping{false};
  bool started = false;

  std::mutex mutex;  // guards faults
  std::vector<ContentFault> faults;

  ~Impl() {
    for (auto& loop : loops) {
      if (loop->epoll >= 0) ::close(loop->epoll);
      if (loop->wake >= 0) ::close(loop->wake);
    }
    if (listenFd >= 0) ::close(listenFd);
  }

  // The fault for this request, with one use taken.
  std::optional<ContentFault> TakeFault(const std::string& path) {
    std::lock_guard lock(mutex);
    for (auto& f : faults) {
      if (f.times == 0 || ::fnmatch(f.pattern.c_str(), path.c_str(), 0) != 0) continue;
      // A negative count is left alone and so never runs out. The copy returned below is the
      // caller's own, so SetFaults can replace the list while the request goes on.
      if (f.times > 0) --f.times;
      return f;
    }
    return std::nullopt;
  }

  void Record(const HttpRequestHead& req, int status, int64_t bytes, const std::optional<ContentFault>& fault) {
    if (!options.onRequest) return;
    ContentRequestRecord record;
    record.method = req.method;
    record.path = req.path;
    record.status = status;
    record.bodyBytes = bytes;
    if (fault) record.fault = fault->Describe();
    record.headers = req.headers;
    options.onRequest(record);
  }

  // --- the loop --------------------------------------------------------------------------

  // The events to wake for; none (a delay) leaves even a peer's close for later.
  // Unchanged events cost no call: a keep-alive connection goes back to reading after
  // each answer.
  void Watch(Loop& loop, Connection& c, uint32_t events) {
    epoll_event ev{};
    ev.events = events ? events | EPOLLRDHUP : 0;
    if (ev.events == c.watched) return;
    ev.data.fd = c.fd;
    if (::epoll_ctl(loop.epoll, EPOLL_CTL_MOD, c.fd, &ev) == 0) c.watched = ev.events;
  }

  // Erasing the entry destroys the Connection and closes its descriptors, so a caller must not
  // touch its reference afterwards and should return straight away. The epoll entry is removed
  // first, while the descriptor is still open.
  void Close(Loop& loop, int fd) {
    ::epoll_ctl(loop.epoll, EPOLL_CTL_DEL, fd, nullptr);
    if (loop.connections.erase(fd)) --open;
  }

  void Accept(Loop& loop) {
    for (;;) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;  // EAGAIN: another loop took it, or none is left
      if (open.load() >= static_cast<size_t>(std::max(1, options.maxConnections)) && !MakeRoom(loop)) {
        ::close(fd);
        continue;
      }
      int yes = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      auto c = std::make_unique<Connection>();
      c->fd = fd;
      c->bodyBudget = &bufferedBodies;
      c->deadline = Clock::now() + kIdleTimeout;
      epoll_event ev{};
      ev.events = EPOLLIN | EPOLLRDHUP;
      ev.data.fd = fd;
      if (::epoll_ctl(loop.epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
        continue;  // `c` closes it
      }
      c->watched = ev.events;
      loop.connections.emplace(fd, std::move(c));
      ++open;
      // One per wake-up: the listening socket stays ready while more wait, and the other
      // loops are woken for them, so that connections arriving together are spread over
      // the loops instead of all landing on the first one woken.
      return;
    }
  }

  // Closes one of this loop's connections that wait for a request: the one idle longest,
  // else the one whose head has been arriving longest (a client trickling its head must
  // not keep a new one out); false when every connection is being answered.
  bool MakeRoom(Loop& loop) {
    Connection* idle = nullptr;
    Connection* slow = nullptr;
    for (auto& [fd, c] : loop.connections) {
      if (c->state != Connection::State::Head) continue;
      Connection*& pick = c->idle ? idle : slow;
      if (!pick || c->deadline < pick->deadline) pick = c.get();
    }
    Connection* victim = idle ? idle : slow;
    if (!victim) return false;
    Close(loop, victim->fd);
    return true;
  }

  void Run(Loop& loop) {
    // sendfile has no MSG_NOSIGNAL: a client gone mid-body would raise SIGPIPE in the
    // process. Blocked here, it stays pending on this thread and is taken back below.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    epoll_event events[64];
    while (!stopping.load()) {
      Clock::time_point next = Clock::now() + std::chrono::seconds(60);
      for (auto& [fd, c] : loop.connections) next = std::min(next, c->deadline);
      // Rounded up: with 0.4 ms left, rounding down would give a wait of 0 and the loop would spin
      // until the deadline came.
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
      const int n = ::epoll_wait(loop.epoll, events, 64, static_cast<int>(std::clamp<long long>(wait, 0, 60000)));
      for (int i = 0; i < n && !stopping.load(); ++i) {
        const int fd = events[i].data.fd;
        if (fd == listenFd) {
          Accept(loop);
          continue;
        }
        if (fd == loop.wake) continue;
        auto it = loop.connections.find(fd);
        // An earlier event in this batch may have closed it, for example when Accept made room.
        if (it == loop.connections.end()) continue;
        Connection& c = *it->second;
        if (events[i].events & (EPOLLERR | EPOLLHUP)) {  // reset or closed both ways
          Close(loop, fd);
        } else if (c.state == Connection::State::Write) {
          Send(loop, c);
        } else if (c.state == Connection::State::Head || c.state == Connection::State::Body) {
          Receive(loop, c, (events[i].events & EPOLLRDHUP) != 0);
        }
      }
      const auto now = Clock::now();
      // Gathered first, because the calls below can erase entries from the map this loop walks
      // over.
      std::vector<int> due;
      for (auto& [fd, c] : loop.connections)
        if (c->deadline <= now) due.push_back(fd);
      for (int fd : due) {
        auto it = loop.connections.find(fd);
        if (it == loop.connections.end()) continue;
        if (it->second->state == Connection::State::Delay) {
          Decide(loop, *it->second);
        } else if (it->second->state == Connection::State::Trickle) {
          it->second->state = Connection::State::Write;
          Send(loop, *it->second);
        } else {
          Close(loop, fd);  // the client was too slow or gone quiet
        }
      }
    }
    open -= loop.connections.size();
    loop.connections.clear();
  }

  void Receive(Loop& loop, Connection& c, bool peerClosed) {
    char buffer[16384];
    for (;;) {
      const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        if (c.state == Connection::State::Body) {
          const size_t take = std::min(static_cast<size_t>(n), c.bodyLength - c.body.size());
          c.body.append(buffer, take);
          c.in.append(buffer + take, static_cast<size_t>(n) - take);
          c.deadline = Clock::now() + kStallTimeout;
        } else {
          c.in.append(buffer, static_cast<size_t>(n));
        }
        if (c.in.size() > kMaxHead + sizeof buffer) break;  // enough to decide on
        // A short read drained the socket; anything later is reported again.
        if (static_cast<size_t>(n) < sizeof buffer) break;
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // The client is gone (or has only shut its sending side, with nothing to answer).
        if (c.state != Connection::State::Head || c.in.empty()) return Close(loop, c.fd);
        peerClosed = true;
      }
      break;
    }
    if (peerClosed && c.state == Connection::State::Head && c.in.find("\r\n\r\n") == std::string::npos)
      return Close(loop, c.fd);
    Advance(loop, c);
  }

  // Moves a connection on with what it has received.
  void Advance(Loop& loop, Connection& c) {
    if (c.state == Connection::State::Head) {
      if (c.idle && !c.in.empty()) {
        c.idle = false;
        c.deadline = Clock::now() + kHeadTimeout;
      }
      const size_t end = c.in.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (c.in.size() > kMaxHead) return Refuse(loop, c, 431);
        return;
      }
      if (end > kMaxHead) return Refuse(loop, c, 431);
      const bool parsed = HttpRequestHead::Parse(std::string_view(c.in).substr(0, end), c.req);
      c.in.erase(0, end + 4);
      if (!parsed) return Refuse(loop, c, 400);
      // A body where none is taken would be read as the next request, and two lengths
      // leave the end of the body in doubt: refused, as smuggling protection.
      const auto lengths = std::count_if(c.req.headers.begin(), c.req.headers.end(),
                                         [](const auto& h) { return EqualsNoCase(h.first, "Content-Length"); });
      const std::string* length = c.req.Find("Content-Length");
      if (lengths > 1 || (c.req.method != "POST" && ((length && *length != "0") || c.req.Find("Transfer-Encoding")))) {
        Record(c.req, 400, 0, std::nullopt);
        return Refuse(loop, c, 400);
      }
      const std::string* connection = c.req.Find("Connection");
      c.keepAlive = c.req.http10 ? connection && EqualsNoCase(*connection, "keep-alive")
                                 : !(connection && EqualsNoCase(*connection, "close"));
      if (c.req.method == "POST") return StartBody(loop, c);
      return Decide(loop, c);
    }
    if (c.state == Connection::State::Body && c.body.size() == c.bodyLength) Decide(loop, c);
  }

  void StartBody(Loop& loop, Connection& c) {
    if (c.req.Find("Transfer-Encoding")) return Refuse(loop, c, 411);
    uint64_t length = 0;
    if (const std::string* value = c.req.Find("Content-Length"); value && !ParseDecimal(*value, length))
      return Refuse(loop, c, 400);
    if (length > kMaxPostBody) {
      Record(c.req, 413, 0, TakeFault(c.req.path));
      return Refuse(loop, c, 413);
    }
    // Bodies are held whole until echoed: bound what all connections hold together.
    if (bufferedBodies.fetch_add(length) + length > options.maxBufferedBodyBytes) {
      bufferedBodies.fetch_sub(length);
      Record(c.req, 503, 0, std::nullopt);
      return Refuse(loop, c, 503);
    }
    c.bodyReserved = length;
    c.bodyLength = static_cast<size_t>(length);
    c.state = Connection::State::Body;
    c.deadline = Clock::now() + kStallTimeout;
    const size_t take = std::min(c.in.size(), c.bodyLength);
    c.body.assign(c.in, 0, take);
    c.in.erase(0, take);
    if (c.body.size() < c.bodyLength && c.req.Find("Expect")) {
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      if (::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL) < 0) return Close(loop, c.fd);
    }
    Advance(loop, c);
  }

  // Answers a request the server cannot take, and ends the connection.
  void Refuse(Loop& loop, Connection& c, int status) {
    c.keepAlive = false;
    Answer(loop, c, status, "text/plain", std::string(Reason(status)) + "\n");
  }

  // The request is complete: faults first, then the answer.
  void Decide(Loop& loop, Connection& c) {
    // A delayed request comes here twice, the second time from Run when the delay is over, and
    // must not take a second use. With "delay:500,status:503" it waits 500 ms and then gets the
    // 503.
    if (!c.faultTaken) {
      c.faultTaken = true;
      c.fault = TakeFault(c.req.path);
      if (c.fault && c.fault->delayMs > 0) {
        c.state = Connection::State::Delay;
        c.deadline = Clock::now() + std::chrono::milliseconds(c.fault->delayMs);
        Watch(loop, c, 0);
        return;
      }
    }
    const std::optional<ContentFault>& fault = c.fault;
    if (fault && fault->drop) {
      Record(c.req, 0, 0, fault);
      return Close(loop, c.fd);
    }
    if (fault && fault->status > 0) {
      Record(c.req, fault->status, 0, fault);
      return Answer(loop, c, fault->status, "text/plain", "injected status " + std::to_string(fault->status) + "\n");
    }
    // Echoes the body back, whatever the path is.
    if (c.req.method == "POST") {
      Record(c.req, 200, static_cast<int64_t>(c.body.size()), fault);
      std::string body = std::move(c.body);
      return Answer(loop, c, 200, "application/octet-stream", std::move(body));
    }
    if (c.req.method == "GET" || c.req.method == "HEAD") return ServeFile(loop, c);
    Record(c.req, 405, 0, fault);
    Answer(loop, c, 405, "text/plain", "Method Not Allowed\n");
  }

  // Opens a regular file below the root, with its status in `st`; -1 when there is none
  // or it resolves outside the root (through a link in the served folder). The kernel
  // keeps the usual open below the root; what it refuses (an absolute link, one that
  // climbs out, a kernel without that open) is decided by where the opened file is.
  int OpenBelowRoot(Loop& loop, const std::string& path, struct stat& st) const {
    if (!SafePath(path)) return -1;
    struct stat root {};
    if (::stat(options.root.c_str(), &root) != 0) return -1;
    if (loop.rootFd < 0 || root.st_dev != loop.rootDev || root.st_ino != loop.rootIno) {
      if (loop.rootFd >= 0) ::close(loop.rootFd);
      loop.rootFd = ::open(options.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (loop.rootFd < 0 || ::fstat(loop.rootFd, &root) != 0) return -1;
      loop.rootDev = root.st_dev;
      loop.rootIno = root.st_ino;
    }
    // Without blocking: a FIFO would hold this loop's thread.
    open_how how{};
    how.flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd = static_cast<int>(::syscall(SYS_openat2, loop.rootFd, path.c_str() + 1, &how, sizeof how));
    if (fd < 0 && errno != EXDEV && errno != ELOOP && errno != ENOSYS && errno != EPERM) return -1;
    if (fd < 0) fd = OpenCheckingWhere(path);
    if (fd < 0) return -1;
    // Left non-blocking: that changes nothing for a regular file's reads.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  int OpenCheckingWhere(const std::string& path) const {
    std::string why;
    const int fd = Engine::OpenRegularFile(options.root + path, why);
    if (fd < 0) return -1;
    char resolved[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), resolved, sizeof resolved);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof resolved ||
        std::string_view(resolved, static_cast<size_t>(n)).substr(0, canonicalRoot.size()) != canonicalRoot) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  void ServeFile(Loop& loop, Connection& c) {
    const std::optional<ContentFault>& fault = c.fault;
    struct stat st {};
    const int fd = OpenBelowRoot(loop, c.req.path, st);
    if (fd < 0) {
      Record(c.req, 404, 0, fault);
      return Answer(loop, c, 404, "text/plain", "Not Found");
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    const ByteRange range = ByteRange::Of(c.req, size);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
      ::close(fd);
      Record(c.req, 416, 0, fault);
      return Answer(loop, c, 416, "text/plain", "", "Content-Range: bytes */" + std::to_string(size) + "\r\n");
    }
    const bool part = range.kind == ByteRange::Kind::Part;
    const uint64_t first = part ? range.first : 0;
    const uint64_t length = part ? range.last - range.first + 1 : size;
    const int status = part ? 206 : 200;
    Record(c.req, status, static_cast<int64_t>(length), fault);
    std::string extra = "Accept-Ranges: bytes\r\n";
    if (part) {
      extra += "Content-Range: bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
               std::to_string(size) + "\r\n";
    }
    c.file = fd;
    c.fileOffset = static_cast<off_t>(first);
    Answer(loop, c, status, ContentType(c.req.path), std::string(), extra, length);
  }

  // Sends the head and `body` (from memory), or `fileLength` bytes of c.file when it is
  // open. A truncate fault announces the whole length and sends only its count of bytes,
  // then closes; HEAD gets the head only.
  void Answer(Loop& loop, Connection& c, int status, const char* type, std::string body,
              const std::string& extraHeaders = std::string(), uint64_t fileLength = 0) {
    const uint64_t length = c.file >= 0 ? fileLength : body.size();
    c.out = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\nContent-Type: " + type +
            "\r\nContent-Length: " + std::to_string(length) + "\r\n" + extraHeaders +
            (c.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n");
    uint64_t send = c.req.method == "HEAD" ? 0 : length;
    // With a length of 5000 and truncate:1000 the head says 5000, 1000 bytes follow and the
    // connection closes, so the client sees a short body. A count at or above the length changes
    // nothing.
    if (c.fault && c.fault->truncateAfter >= 0 && static_cast<uint64_t>(c.fault->truncateAfter) < send) {
      send = static_cast<uint64_t>(c.fault->truncateAfter);
      c.closeWhenSent = true;
    }
    if (!c.keepAlive) c.closeWhenSent = true;
    if (c.file >= 0) {
      c.fileLeft = send;
    } else {
      c.out.append(body, 0, static_cast<size_t>(send));
    }
    c.outSent = 0;
    c.state = Connection::State::Write;
    c.deadline = Clock::now() + kStallTimeout;
    Send(loop, c);
  }

  void Send(Loop& loop, Connection& c) {
    bool progress = false;
    // With the socket's no-delay on, a head sent alone would leave in a segment of its
    // own: held back until the file's first bytes follow it.
    const int more = c.fileLeft > 0 ? MSG_MORE : 0;
    while (c.outSent < c.out.size()) {
      const ssize_t n = ::send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL | more);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return Close(loop, c.fd);
        return Blocked(loop, c, progress);
      }
      c.outSent += static_cast<size_t>(n);
      progress = true;
    }
    const int trickleMs = c.fault ? c.fault->trickleMs : 0;
    while (c.fileLeft > 0) {
      const uint64_t chunk = trickleMs > 0 ? 1 : kSendChunk;
      const ssize_t n =
          ::sendfile(c.fd, c.file, &c.fileOffset, static_cast<size_t>(std::min<uint64_t>(c.fileLeft, chunk)));
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EPIPE) TakePendingSigpipe();
        if (errno != EAGAIN) return Close(loop, c.fd);
        return Blocked(loop, c, progress);
      }
      if (n == 0) return Close(loop, c.fd);  // the file shrank under us
      c.fileLeft -= static_cast<uint64_t>(n);
      progress = true;
      if (trickleMs > 0 && c.fileLeft > 0) {  // the next byte after a pause
        c.state = Connection::State::Trickle;
        c.deadline = Clock::now() + std::chrono::milliseconds(trickleMs);
        return Watch(loop, c, 0);
      }
    }
    if (c.closeWhenSent) return Close(loop, c.fd);
    c.ResetForNextRequest();
    c.state = Connection::State::Head;
    c.idle = true;
    c.deadline = Clock::now() + kIdleTimeout;
    Watch(loop, c, EPOLLIN);
    if (!c.in.empty()) Advance(loop, c);  // a pipelined request
  }

  static void TakePendingSigpipe() {
    // sigtimedwait changes errno, and Send tests it right after this call; a leftover EAGAIN would
    // look like a full socket.
    const int saved = errno;
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now{0, 0};
    while (::sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
    }
    errno = saved;
  }

  void Blocked(Loop& loop, Connection& c, bool progress) {
    // Only sent bytes extend the deadline, so waking up without progress does not keep a stalled
    // client alive.
    if (progress) c.deadline = Clock::now() + kStallTimeout;
    Watch(loop, c, EPOLLOUT);
  }
};

// Copies the faults into a working list whose counts run down. Trailing slashes are taken off the
// root because request paths begin with one; a root of "/" stays.
ContentServer::ContentServer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->faults = impl_->options.faults;
  while (impl_->options.root.size() > 1 && impl_->options.root.back() == '/') impl_->options.root.pop_back();
}

// The threads have to be joined before Impl goes, because they use it and a joinable std::thread
// ends the process when destroyed.
ContentServer::~ContentServer() { Stop(); }

bool ContentServer::Start() {
  Impl& s = *impl_;
  // A second call does not try again but tells whether a port was obtained.
  if (s.started) return s.port > 0;
  s.started = true;
  std::error_code ec;
  if (!std::filesystem::is_directory(s.options.root, ec)) {
    s.error = "not a folder: " + s.options.root;
    return false;
  }
  s.canonicalRoot = std::filesystem::canonical(s.options.root, ec).string();
  if (s.canonicalRoot.empty() || s.canonicalRoot.back() != '/') s.canonicalRoot += '/';
  s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // Not SO_REUSEPORT: a second server on a taken port must fail, not share its connections.
  int yes = 1;
  ::setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(std::max(0, s.options.port)));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (s.listenFd < 0 || ::bind(s.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(s.listenFd, SOMAXCONN) != 0 ||
      ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    s.error = "cannot listen on 127.0.0.1:" + std::to_string(s.options.port) + ": " + std::strerror(errno);
    return false;
  }
  // Read back from the socket, because for port 0 the system picks one.
  s.port = ntohs(addr.sin_port);
  const int count = std::clamp(s.options.threads, 1, kMaxLoops);
  for (int i = 0; i < count; ++i) {
    auto loop = std::make_unique<Impl::Loop>();
    loop->epoll = ::epoll_create1(EPOLL_CLOEXEC);
    loop->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLEXCLUSIVE;  // one loop woken per new connection
    ev.data.fd = s.listenFd;
    ::epoll_ctl(loop->epoll, EPOLL_CTL_ADD, s.listenFd, &ev);
    ev.events = EPOLLIN;
    ev.data.fd = loop->wake;
    ::epoll_ctl(loop->epoll, EPOLL_CTL_ADD, loop->wake, &ev);
    s.loops.push_back(std::move(loop));
  }
  // Started only after every loop is in the list, so no thread runs while s.loops still grows.
  for (auto& loop : s.loops) loop->thread = std::thread([&s, l = loop.get()] { s.Run(*l); });
  return true;
}

void ContentServer::Stop() {
  Impl& s = *impl_;
  if (s.stopping.exchange(true)) return;
  for (auto& loop : s.loops) {
    const uint64_t one = 1;
    if (::write(loop->wake, &one, sizeof one) < 0) continue;
  }
  for (auto& loop : s.loops)
    if (loop->thread.joinable()) loop->thread.join();
  // Closed after the join, since the loops compare against listenFd and accept on it until they
  // end.
  if (s.listenFd >= 0) ::close(s.listenFd);
  s.listenFd = -1;
}

int ContentServer::port() const { return impl_->port; }

std::string ContentServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

const std::string& ContentServer::error() const { return impl_->error; }

// Replaces the list along with its remaining counts. Requests that already took a fault keep their
// own copy.
void ContentServer::SetFaults(std::vector<ContentFault> faults) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults = std::move(faults);
}

}  // namespace QuonApp
