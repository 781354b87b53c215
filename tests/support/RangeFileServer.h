#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace QuonTest {

// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) written on plain sockets, so a
// test decides every byte of the answer: it serves files from memory and answers
// "Range: bytes=N-" with 206 and "Content-Range", or, per mode, ignores ranges, answers
// them from the wrong offset, or cuts the body after some bytes. One connection at a
// time, each closed after its answer.
class RangeFileServer {
 public:
  enum class RangeMode { Honour, Ignore, WrongStart };
  struct Seen {
    std::string path;
    std::string range;  // the request's Range header, "" for none
  };

  RangeFileServer();
  ~RangeFileServer();
  RangeFileServer(const RangeFileServer&) = delete;
  RangeFileServer& operator=(const RangeFileServer&) = delete;

  void Put(const std::string& path, std::string body);
  void SetRangeMode(RangeMode mode);
  // The next `times` answers send only this many body bytes and close the connection.
  void CutNextAnswers(int64_t bytes, int times = 1);
  std::string url(const std::string& path) const;
  std::vector<Seen> requests() const;
  void Stop();

 private:
  void Loop();
  void Serve(int fd);

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  RangeMode mode_ = RangeMode::Honour;
  int64_t cutBytes_ = -1;
  int cutTimes_ = 0;
  std::vector<Seen> seen_;
};

}  // namespace QuonTest
