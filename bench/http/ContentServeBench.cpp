// The content server against nginx (Debian's, with sendfile and tcp_nopush, access log
// off: how it is set up to serve static files), both started here on ephemeral ports and
// read by the same plain socket clients in alternating rounds:
// - one 500 MB file, through the in-process server: median throughput of each;
// - 1000 small files over keep-alive connections, through `quon serve content` as a user
//   runs it (its request log going to a file): requests per second, with the ratio's
//   median, min and max over the rounds.
// Exits non-zero when it cannot run (nginx not installed, a server that does not start,
// a short answer).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchReport.h"
#include "ContentServer.h"

// posix_spawn takes the child's environment as an argument; handing it environ gives nginx the
// same one as this process.
extern char** environ;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kFileBytes = 500ull << 20;
constexpr int kRounds = 9;
constexpr int kSmallFiles = 1000;
constexpr int kSmallRounds = 15;
constexpr int kClients = 4;  // keep-alive connections at once, each fetching every file
constexpr int kPassesPerRound = 3;

// Opens a blocking connection to the loopback address. The caller owns the returned descriptor and
// must close it; -1 means the connection was refused or failed, which WaitListening takes as "not
// up yet".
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

// A port nothing listens on now.
int FreePort() {
  // sin_port stays 0 from the value initialization, so bind lets the kernel pick a port and
  // getsockname reads back which one. The socket is closed again so that nginx can bind the same
  // number.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Bytes of body received for one GET of `path`; -1 on a failed exchange.
int64_t Download(int port, const std::string& path) {
  const int fd = Connect(port);
  if (fd < 0) return -1;
  // "Connection: close" has the server end the connection after the response, so the read loop can
  // take the end of the stream as the end of the body and needs no Content-Length.
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return -1;
  }
  // Kept between calls, so the allocation falls in the first warm-up download and not in a
  // measured one. It also means that only one thread may be in here at a time.
  static std::vector<char> buffer(1 << 20);
  int64_t total = 0;
  int64_t headEnd = -1;
  std::string head;
  for (;;) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    // An error ends the loop like a normal close; a body cut short this way shows up as a wrong
    // total in Rate.
    if (n <= 0) break;
    // The blank line may be split over two reads, so the search runs over everything collected so
    // far. The read that completes it can also carry body bytes: with 1000 bytes collected and the
    // blank line at 196, headEnd is 200 and total starts at 800.
    if (headEnd < 0) {
      head.append(buffer.data(), static_cast<size_t>(n));
      const size_t at = head.find("\r\n\r\n");
      if (at != std::string::npos)
        headEnd = static_cast<int64_t>(at + 4), total = static_cast<int64_t>(head.size()) - headEnd;
      continue;
    }
    total += n;
  }
  ::close(fd);
  // A head that never ended or a status other than 200 gives -1, so the body of an error page is
  // not taken for the file.
  return headEnd < 0 || !head.starts_with("HTTP/1.1 200") ? -1 : total;
}

// MB/s of one download; 0 when it came back short.
double Rate(int port, const std::string& path) {
  // The clock covers connecting, the request and the whole body, the same for both servers.
  const auto start = std::chrono::steady_clock::now();
  const int64_t got = Download(port, path);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The 0 returned here is a marker: main looks for it and then drops both medians.
  if (got != static_cast<int64_t>(kFileBytes)) {
    std::fprintf(stderr, "download of %s on port %d gave %lld bytes\n", path.c_str(), port,
                 static_cast<long long>(got));
    return 0;
  }
  // A megabyte is 2^20 bytes here: the 500 of them in 0.25 s give 2000.
  return static_cast<double>(kFileBytes) / (1 << 20) / seconds;
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value; with an even
// count it returns the upper of the two middle ones.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Up to 500 attempts with 10 ms between them, so about 5 seconds before giving up on a server that
// does not come up.
bool WaitListening(int port) {
  for (int i = 0; i < 500; ++i) {
    const int fd = Connect(port);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// One keep-alive connection that GETs paths one after another.
class KeepAliveClient {
 public:
  explicit KeepAliveClient(int port) : fd_(Connect(port)) {}
  ~KeepAliveClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The body's size, or -1 when the answer is not a complete 200.
  int64_t Get(const std::string& path) {
    if (fd_ < 0) return -1;
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return -1;
    size_t headEnd;
    while ((headEnd = in_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return -1;
    const std::string head = in_.substr(0, headEnd);
    const size_t at = head.find("\r\nContent-Length: ");
    if (!head.starts_with("HTTP/1.1 200") || at == std::string::npos) return -1;
    const size_t length = std::strtoull(head.c_str() + at + 18, nullptr, 10);
    while (in_.size() < headEnd + 4 + length)
      if (!Fill()) return -1;
    in_.erase(0, headEnd + 4 + length);
    return static_cast<int64_t>(length);
  }

 private:
  bool Fill() {
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    in_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  int fd_;
  std::string in_;
};

// Requests per second of kClients connections each fetching every small file
// kPassesPerRound times; 0 when an answer was wrong.
double SmallFilesRate(int port, const std::vector<int64_t>& sizes) {
  std::vector<std::unique_ptr<KeepAliveClient>> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<KeepAliveClient>(port));
  std::atomic<bool> failed{false};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kClients; ++t) {
    threads.emplace_back([&, t] {
      for (int pass = 0; pass < kPassesPerRound && !failed; ++pass)
        for (int i = 0; i < kSmallFiles && !failed; ++i)
          if (clients[t]->Get("/small/" + std::to_string(i) + ".bin") != sizes[i]) failed = true;
    });
  }
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed) {
    std::fprintf(stderr, "a small-file answer on port %d was wrong\n", port);
    return 0;
  }
  return static_cast<double>(kClients) * kPassesPerRound * kSmallFiles / seconds;
}

// `quon serve content ROOT --port 0` with its output in `out`; the port it listens on, or
// -1.
int StartQuon(const fs::path& root, const fs::path& out, pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> args{QUON_BINARY, "serve", "content", root.string(), "--port", "0"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = ::posix_spawn(&pid, QUON_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(out);
    std::string line;
    if (std::getline(in, line) && line.starts_with("listening on http://127.0.0.1:"))
      return std::atoi(line.c_str() + std::strlen("listening on http://127.0.0.1:"));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

}  // namespace

int main() {
  const char* nginx = "/usr/sbin/nginx";
  if (::access(nginx, X_OK) != 0) {
    std::printf("not measured: %s is not installed (scripts/bootstrap.sh installs it)\n", nginx);
    return 1;
  }
  std::string pattern = (fs::temp_directory_path() / "quon-servebench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path work = pattern;
  const fs::path www = work / "www";
  fs::create_directories(www);
  // nginx's workers run as an unprivileged user: the files must be readable to others.
  fs::permissions(work, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  {
    std::ofstream out(www / "big.bin", std::ios::binary);
    std::mt19937_64 random(42);
    std::vector<uint64_t> block(1 << 17);
    for (uint64_t written = 0; written < kFileBytes; written += block.size() * 8) {
      for (auto& v : block) v = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  // Small files of 200 B to 16 KiB, as a game's lists, scripts and icons.
  std::vector<int64_t> smallSizes;
  {
    fs::create_directories(www / "small");
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int64_t> size(200, 16 << 10);
    for (int i = 0; i < kSmallFiles; ++i) {
      smallSizes.push_back(size(random));
      std::ofstream out(www / "small" / (std::to_string(i) + ".bin"), std::ios::binary);
      const std::string bytes(static_cast<size_t>(smallSizes.back()), static_cast<char>('a' + i % 26));
      out << bytes;
    }
  }

  QuonApp::ContentServer::Options options;
  options.root = www.string();
  QuonApp::ContentServer server(options);
  if (!server.Start()) {
    std::fprintf(stderr, "content server: %s\n", server.error().c_str());
    return 1;
  }
  const int port = FreePort();
  fs::create_directories(work / "nginx/logs");
  {
    std::ofstream conf(work / "nginx/nginx.conf");
    conf << "worker_processes 2;\npid " << (work / "nginx/nginx.pid").string() << ";\nerror_log "
         << (work / "nginx/logs/error.log").string() << ";\nevents { worker_connections 1024; }\n"
         << "http {\n  sendfile on;\n  tcp_nopush on;\n  access_log off;\n  keepalive_requests 1000000;\n  "
            "default_type application/octet-stream;\n"
         << "  client_body_temp_path " << (work / "nginx/body").string() << ";\n  proxy_temp_path "
         << (work / "nginx/proxy").string() << ";\n  fastcgi_temp_path " << (work / "nginx/fastcgi").string()
         << ";\n  uwsgi_temp_path " << (work / "nginx/uwsgi").string() << ";\n  scgi_temp_path "
         << (work / "nginx/scgi").string() << ";\n  server {\n    listen 127.0.0.1:" << port << ";\n    root "
         << www.string() << ";\n  }\n}\n";
  }
  const std::string prefix = (work / "nginx").string() + "/", confPath = (work / "nginx/nginx.conf").string();
  std::vector<std::string> args{nginx, "-p", prefix, "-c", confPath, "-g", "daemon off;"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, nginx, nullptr, nullptr, argv.data(), environ) != 0 || !WaitListening(port)) {
    std::fprintf(stderr, "nginx did not start on port %d\n", port);
    if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    server.Stop();
    fs::remove_all(work);
    return 1;
  }
  // Alternating rounds, so that the machine's load falls on both alike.
  Download(server.port(), "/big.bin");  // the page cache holds the file for both from here
  Download(port, "/big.bin");
  std::vector<double> oursRates, theirRates;
  for (int i = 0; i < kRounds; ++i) {
    if (i % 2 == 0) {
      oursRates.push_back(Rate(server.port(), "/big.bin"));
      theirRates.push_back(Rate(port, "/big.bin"));
    } else {
      theirRates.push_back(Rate(port, "/big.bin"));
      oursRates.push_back(Rate(server.port(), "/big.bin"));
    }
  }
  server.Stop();

  // Small files, keep-alive, against the command as a user starts it.
  pid_t quon = -1;
  const int quonPort = StartQuon(www, work / "quon.log", quon);
  std::vector<double> oursSmall, theirSmall, smallRatios;
  if (quonPort > 0) {
    SmallFilesRate(quonPort, smallSizes);  // warm-up: page cache, both servers' first connections
    SmallFilesRate(port, smallSizes);
    for (int i = 0; i < kSmallRounds; ++i) {
      double a, b;
      if (i % 2 == 0) {
        a = SmallFilesRate(quonPort, smallSizes);
        b = SmallFilesRate(port, smallSizes);
      } else {
        b = SmallFilesRate(port, smallSizes);
        a = SmallFilesRate(quonPort, smallSizes);
      }
      oursSmall.push_back(a);
      theirSmall.push_back(b);
      smallRatios.push_back(b > 0 ? a / b : 0);
    }
  } else {
    std::fprintf(stderr, "quon serve content did not start (%s)\n", QUON_BINARY);
  }
  if (quon > 0) ::kill(quon, SIGTERM), ::waitpid(quon, nullptr, 0);
  ::kill(pid, SIGQUIT);  // graceful stop
  ::waitpid(pid, nullptr, 0);
  fs::remove_all(work);
  const bool smallComplete =
      !smallRatios.empty() && std::find(smallRatios.begin(), smallRatios.end(), 0.0) == smallRatios.end();
  const bool complete = std::find(oursRates.begin(), oursRates.end(), 0.0) == oursRates.end() &&
                        std::find(theirRates.begin(), theirRates.end(), 0.0) == theirRates.end();
  const double ours = complete ? Median(oursRates) : 0, theirs = complete ? Median(theirRates) : 0;

  std::printf("content server: %.0f MB/s, nginx: %.0f MB/s (500 MB file, median of %d downloads)\n", ours, theirs,
              kRounds);
  std::printf("summary: content server vs nginx, one 500 MB file over loopback: %.2fx\n",
              theirs > 0 ? ours / theirs : 0.0);
  if (smallComplete) {
    const auto a = QuonBench::Spread::Of(oursSmall), b = QuonBench::Spread::Of(theirSmall);
    std::printf(
        "quon serve content: %.0f requests/s (min %.0f, max %.0f), nginx: %.0f requests/s (min %.0f, max %.0f) "
        "(%d small files, %d keep-alive connections, %d rounds)\n",
        a.median, a.min, a.max, b.median, b.min, b.max, kSmallFiles, kClients, kSmallRounds);
    std::printf("summary: quon serve content vs nginx, %d small files, keep-alive: %s (goal >= 1.0)\n", kSmallFiles,
                QuonBench::SpreadText("ratio", QuonBench::Spread::Of(smallRatios)).c_str());
  } else {
    std::printf("summary: quon serve content vs nginx, %d small files, keep-alive: not measured\n", kSmallFiles);
  }
  return ours > 0 && theirs > 0 && smallComplete ? 0 : 1;
}
