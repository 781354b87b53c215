#include "ContentServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace QuonApp {
namespace {

constexpr size_t kChunk = 256 * 1024;
constexpr size_t kMaxPostBody = 256u << 20;

int64_t ParseNumber(const std::string& text, const std::string& kind) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < 0)
    throw std::invalid_argument("fault " + kind + ": \"" + text + "\" is not a number");
  return value;
}

const char* ContentType(const std::string& path) {
  const std::string ext = std::filesystem::path(path).extension().string();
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
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment(path.data() + start, end - start);
    if (segment == "..") return false;
    start = end + 1;
  }
  return path.find('\0') == std::string::npos;
}

uint16_t PortOf(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  return 0;
}

// Calls `fn(fd, local port, peer port)` for each connected socket of the process.
template <typename Fn>
void ForEachConnection(Fn fn) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return;
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || fd < 0 || fd == ::dirfd(dir)) continue;
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localLen = sizeof local;
    socklen_t peerLen = sizeof peer;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    if (fn(static_cast<int>(fd), PortOf(local), PortOf(peer))) break;
  }
  ::closedir(dir);
}

// The HTTP library hides a request's socket; it is found by its two port numbers, which
// tell connections on the loopback apart. Shutting it down makes the client see the
// connection close with no answer.
void DropConnection(const httplib::Request& req) {
  ForEachConnection([&req](int fd, uint16_t local, uint16_t peer) {
    if (local != req.local_port || peer != req.remote_port) return false;
    ::shutdown(fd, SHUT_RDWR);
    return true;
  });
}

// The library's workers wait out the keep-alive time of idle connections before they
// notice a stop; closing the server's side of them ends that wait at once.
void ShutdownConnectionsTo(int port) {
  ForEachConnection([port](int fd, uint16_t local, uint16_t) {
    if (local == port) ::shutdown(fd, SHUT_RDWR);
    return false;
  });
}

// Gives access to the listening socket, to lift the library's small listen backlog:
// many clients connecting at once must queue, not see their first SYNs dropped.
class Server : public httplib::Server {
 public:
  void WidenBacklog() {
    const socket_t sock = svr_sock_;
    if (sock != INVALID_SOCKET) ::listen(sock, SOMAXCONN);
  }
};

struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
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

struct ContentServer::Impl {
  Options options;
  Server server;
  std::thread thread;
  int port = -1;
  std::string error;

  std::mutex mutex;  // guards faults and stopping
  std::condition_variable wake;
  std::vector<ContentFault> faults;
  bool stopping = false;
  bool started = false;
  std::atomic<bool> listenEnded{false};

  // The fault for this request, with one use taken.
  std::optional<ContentFault> TakeFault(const std::string& path) {
    std::lock_guard lock(mutex);
    for (auto& f : faults) {
      if (f.times == 0 || ::fnmatch(f.pattern.c_str(), path.c_str(), 0) != 0) continue;
      if (f.times > 0) --f.times;
      return f;
    }
    return std::nullopt;
  }

  // False when the server stops during the wait.
  bool Delay(int ms) {
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }

  void Record(const httplib::Request& req, int status, int64_t bytes, const std::optional<ContentFault>& fault) {
    if (!options.onRequest) return;
    ContentRequestRecord record;
    record.method = req.method;
    record.path = req.path;
    record.status = status;
    record.bodyBytes = bytes;
    if (fault) record.fault = fault->Describe();
    for (const auto& [name, value] : req.headers) {
      // The library adds these itself; they were not sent.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
      record.headers.emplace_back(name, value);
    }
    options.onRequest(record);
  }

  // Applies delay, drop and status; true when the answer is decided.
  bool ApplyFault(const httplib::Request& req, httplib::Response& res, const std::optional<ContentFault>& fault) {
    if (!fault) return false;
    if (fault->delayMs > 0 && !Delay(fault->delayMs)) {
      res.status = 503;
      Record(req, res.status, 0, fault);
      return true;
    }
    if (fault->drop) {
      DropConnection(req);
      res.status = 503;
      Record(req, 0, 0, fault);
      return true;
    }
    if (fault->status > 0) {
      res.status = fault->status;
      res.set_content("injected status " + std::to_string(fault->status) + "\n", "text/plain");
      Record(req, res.status, 0, fault);
      return true;
    }
    return false;
  }

  void ServeFile(const httplib::Request& req, httplib::Response& res) {
    const auto fault = TakeFault(req.path);
    if (ApplyFault(req, res, fault)) return;
    const std::string file = options.root + req.path;
    struct stat st {};
    auto open = std::make_shared<OpenFile>();
    if (SafePath(req.path)) open->fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (open->fd < 0 || ::fstat(open->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      res.status = 404;
      res.set_content("Not Found", "text/plain");
      Record(req, res.status, 0, fault);
      return;
    }
    const auto size = static_cast<size_t>(st.st_size);
    const size_t cut = fault && fault->truncateAfter >= 0 ? static_cast<size_t>(fault->truncateAfter) : SIZE_MAX;
    res.status = 200;
    Record(req, res.status, static_cast<int64_t>(size), fault);
    const int trickleMs = fault ? fault->trickleMs : 0;
    res.set_content_provider(
        size, ContentType(file), [this, open, cut, trickleMs](size_t offset, size_t length, httplib::DataSink& sink) {
          // Past the cut the provider fails, and the library closes the connection with
          // the body short of its announced length.
          if (offset >= cut) return false;
          if (trickleMs > 0 && offset > 0 && !Delay(trickleMs)) return false;
          std::vector<char> buffer(std::min({length, kChunk, cut - offset, trickleMs > 0 ? size_t{1} : kChunk}));
          const ssize_t n = ::pread(open->fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
          if (n <= 0) return false;
          return sink.write(buffer.data(), static_cast<size_t>(n));
        });
  }

  // Reads the body itself: the library's own reading caps form-encoded bodies at 8 KiB.
  void Echo(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    auto body = std::make_shared<std::string>();
    const bool complete = reader([&body](const char* data, size_t size) {
      if (body->size() + size > kMaxPostBody) return false;
      body->append(data, size);
      return true;
    });
    const auto fault = TakeFault(req.path);
    if (!complete) {
      res.status = 413;
      Record(req, res.status, 0, fault);
      return;
    }
    if (ApplyFault(req, res, fault)) return;
    res.status = 200;
    Record(req, res.status, static_cast<int64_t>(body->size()), fault);
    if (fault && fault->truncateAfter >= 0) {
      const size_t cut = static_cast<size_t>(fault->truncateAfter);
      res.set_content_provider(body->size(), "application/octet-stream",
                               [body, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (offset >= cut) return false;
                                 return sink.write(body->data() + offset, std::min(length, cut - offset));
                               });
      return;
    }
    res.set_content(*body, "application/octet-stream");
  }
};

ContentServer::ContentServer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->faults = impl_->options.faults;
  while (impl_->options.root.size() > 1 && impl_->options.root.back() == '/') impl_->options.root.pop_back();
}

ContentServer::~ContentServer() { Stop(); }

bool ContentServer::Start() {
  Impl& s = *impl_;
  if (s.started) return s.port > 0;
  s.started = true;
  std::error_code ec;
  if (!std::filesystem::is_directory(s.options.root, ec)) {
    s.error = "not a folder: " + s.options.root;
    return false;
  }
  const size_t threads = static_cast<size_t>(std::max(1, s.options.threads));
  s.server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  s.server.set_keep_alive_timeout(2);
  s.server.set_read_timeout(10);
  s.server.set_write_timeout(10);
  s.server.Get(".*", [&s](const httplib::Request& req, httplib::Response& res) { s.ServeFile(req, res); });
  s.server.Post(".*", [&s](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    s.Echo(req, res, reader);
  });
  // Not the library's default SO_REUSEPORT: a second server on a taken port must fail,
  // not share the port's connections.
  s.server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  if (s.options.port > 0) {
    s.port = s.server.bind_to_port("127.0.0.1", s.options.port) ? s.options.port : -1;
  } else {
    s.port = s.server.bind_to_any_port("127.0.0.1");
  }
  if (s.port <= 0) {
    s.port = -1;
    s.error = "cannot listen on 127.0.0.1:" + std::to_string(s.options.port);
    return false;
  }
  s.server.WidenBacklog();
  s.thread = std::thread([&s] {
    s.server.listen_after_bind();
    s.listenEnded = true;
  });
  return true;
}

void ContentServer::Stop() {
  Impl& s = *impl_;
  {
    std::lock_guard lock(s.mutex);
    if (s.stopping) return;
    s.stopping = true;
  }
  s.wake.notify_all();
  if (s.thread.joinable()) {
    // The accept loop may not have begun yet; stop() only ends a running one.
    while (!s.server.is_running() && !s.listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s.server.stop();
    // Connections accepted just before the stop may still be handed to a worker.
    while (!s.listenEnded) {
      ShutdownConnectionsTo(s.port);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    s.thread.join();
  }
}

int ContentServer::port() const { return impl_->port; }

std::string ContentServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

const std::string& ContentServer::error() const { return impl_->error; }

void ContentServer::SetFaults(std::vector<ContentFault> faults) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults = std::move(faults);
}

}  // namespace QuonApp
