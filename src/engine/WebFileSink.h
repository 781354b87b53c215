#pragma once
#include <cstddef>
#include <string>

namespace Engine {

// Writes a downloaded body beside its final path and moves it there only once the
// whole body arrived, so a failed transfer never changes an existing file. The file
// is created on the first write (a refused connection leaves nothing behind); missing
// folders are created. Used by one thread at a time.
class WebFileSink {
 public:
  explicit WebFileSink(std::string path);
  ~WebFileSink();  // discards unless committed
  WebFileSink(const WebFileSink&) = delete;
  WebFileSink& operator=(const WebFileSink&) = delete;

  bool Write(const void* data, size_t size);
  // Moves the written bytes (an empty file when none came) over the final path.
  bool Commit();
  void Discard();
  // What failed, for the request's error text.
  const std::string& error() const { return error_; }

 private:
  bool Open();

  std::string path_;
  std::string temp_;
  std::string error_;
  int fd_ = -1;
  bool finished_ = false;
};

}  // namespace Engine
