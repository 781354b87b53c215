#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "IThreadTask.h"
#include "ObjectPool.h"

namespace QuonCore::Util::Thread {

using Bytes = std::vector<uint8_t>;

// Reads a whole file on a worker thread. Pooled: Get on the main thread, back to the
// pool right after its callback.
class ReadFileTask : public IThreadTask, public IResetInterface, public std::enable_shared_from_this<ReadFileTask> {
 public:
  using Callback = std::function<void(const std::string& path, const std::optional<Bytes>& data)>;

  // Reads a whole file for Work; none when it cannot be read. The storage layer installs
  // one that also reads package files (core cannot depend on it); nullptr restores the
  // plain-file default. Any thread.
  using Reader = std::optional<Bytes> (*)(const std::string& path);
  static void SetReader(Reader reader);

  static std::shared_ptr<ReadFileTask> Get(const std::string& path, Callback callback);
  static void Recycle(std::shared_ptr<ReadFileTask> task);

  void Work(void* state) override;
  void Cancel() override { m_Cancel.store(true, std::memory_order_release); }
  void Finish() override;
  bool IsDone() override { return m_Done.load(std::memory_order_acquire); }
  void Reset() override;

  const std::string& path() const { return m_Path; }

 private:
  std::string m_Path;
  std::optional<Bytes> m_Data;
  std::atomic<bool> m_Cancel{false};
  std::atomic<bool> m_Done{false};
  Callback m_Callback;
};

// MD5 of a whole file, read in pieces on a worker thread; none when it cannot be read.
class CalcFileMD5Task : public IThreadTask {
 public:
  using Callback = std::function<void(const std::string& path, const std::optional<Bytes>& md5)>;
  // Hands the file to the sink in pieces; false when it cannot be read or the sink
  // refuses a piece. The storage layer installs one that also reads package files;
  // nullptr restores the plain-file default. Any thread.
  using PieceSink = std::function<bool(const uint8_t* data, size_t length)>;
  using Reader = bool (*)(const std::string& path, const PieceSink& sink);
  static void SetReader(Reader reader);
  CalcFileMD5Task(std::string path, Callback callback) : m_Path(std::move(path)), m_Callback(std::move(callback)) {}

  void Work(void* state) override;
  void Cancel() override {}
  void Finish() override;
  bool IsDone() override { return m_Done.load(std::memory_order_acquire); }

 private:
  std::string m_Path;
  std::optional<Bytes> m_MD5;
  std::atomic<bool> m_Done{false};
  Callback m_Callback;
};

// MD5 of bytes on a worker thread; none for no data.
class CalcDataMD5Task : public IThreadTask {
 public:
  using Callback = std::function<void(const std::optional<Bytes>& md5)>;
  CalcDataMD5Task(std::optional<Bytes> data, Callback callback)
      : m_Data(std::move(data)), m_Callback(std::move(callback)) {}

  void Work(void* state) override;
  void Cancel() override {}
  void Finish() override;
  bool IsDone() override { return m_Done.load(std::memory_order_acquire); }

 private:
  std::optional<Bytes> m_Data;
  std::optional<Bytes> m_MD5;
  std::atomic<bool> m_Done{false};
  Callback m_Callback;
};

}  // namespace QuonCore::Util::Thread
