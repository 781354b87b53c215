/*
 * Worker tasks that read a file, hash a file or hash bytes in memory. Work stores its result and
 * then sets the done flag with release ordering, so a thread that sees the flag with acquire
 * ordering also sees the result. Failures derived from std::exception become an absent result, and
 * Finish passes the result to the callback. Read tasks are pooled, and Finish returns them to the
 * pool.
 */
#include "ReadFileTask.h"

#include <cstdio>
#include <exception>

#include "MD5.h"

namespace QuonCore::Util::Thread {
namespace {

// Constant initialisation means a reader installed by another static initialiser is not
// overwritten later.
constinit std::atomic<ReadFileTask::Reader> g_reader{nullptr};

ObjectPool<ReadFileTask>& Pool() {
  // The pool has no lock, so Get, Recycle and Finish belong on one thread; Work leaves it alone.
  static ObjectPool<ReadFileTask> s_Pool(32);
  return s_Pool;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::optional<Bytes> ReadWholeFile(const std::string& path) {
  if (path.empty()) return std::nullopt;
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return std::nullopt;
  Bytes data;
  uint8_t chunk[64 * 1024];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) data.insert(data.end(), chunk, chunk + n);
  // fread returns 0 both at the end and on an error. An error discards the partial data, while an
  // empty file yields empty bytes rather than nullopt.
  if (std::ferror(f.get())) return std::nullopt;
  return data;
}

}  // namespace

void ReadFileTask::SetReader(Reader reader) { g_reader.store(reader, std::memory_order_release); }

std::shared_ptr<ReadFileTask> ReadFileTask::Get(const std::string& path, Callback callback) {
  auto task = Pool().Get();
  if (!task) task = std::make_shared<ReadFileTask>();
  task->m_Path = path;
  task->m_Callback = std::move(callback);
  task->m_Cancel.store(false, std::memory_order_relaxed);
  task->m_Done.store(false, std::memory_order_relaxed);
  return task;
}

void ReadFileTask::Recycle(std::shared_ptr<ReadFileTask> task) { Pool().Recycle(std::move(task)); }

void ReadFileTask::Work(void*) {
  try {
    // Tested once, before reading, so a later cancel does not interrupt the read. A cancelled task
    // is still marked done.
    if (!m_Cancel.load(std::memory_order_acquire)) {
      const Reader reader = g_reader.load(std::memory_order_acquire);
      m_Data = reader ? reader(m_Path) : ReadWholeFile(m_Path);
    }
  } catch (const std::exception&) {
    m_Data.reset();
  }
  m_Done.store(true, std::memory_order_release);
}

void ReadFileTask::Finish() {
  auto callback = std::move(m_Callback);
  if (callback) callback(m_Path, m_Data);
  // Must follow the callback, because pooling resets the path and data it is given. The task has
  // to be owned by a shared_ptr, or shared_from_this throws.
  Recycle(shared_from_this());
}

void ReadFileTask::Reset() {
  m_Callback = nullptr;
  m_Cancel.store(false, std::memory_order_relaxed);
  m_Done.store(false, std::memory_order_relaxed);
  m_Path.clear();
  m_Data.reset();
}

namespace {

bool ReadPlainInPieces(const std::string& path, const CalcFileMD5Task::PieceSink& sink) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  uint8_t chunk[64 * 1024];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
    // A sink that returns false ends the read, and the whole read counts as failed.
    if (!sink(chunk, n)) return false;
  }
  return !std::ferror(f.get());
}

constinit std::atomic<CalcFileMD5Task::Reader> g_pieceReader{nullptr};

}  // namespace

void CalcFileMD5Task::SetReader(Reader reader) { g_pieceReader.store(reader, std::memory_order_release); }

void CalcFileMD5Task::Work(void*) {
  try {
    if (!m_Path.empty()) {
      const Reader reader = g_pieceReader.load(std::memory_order_acquire);
      MD5 md5;
      const PieceSink sink = [&md5](const uint8_t* data, size_t length) {
        md5.Update(data, length);
        return true;
      };
      // The digest is taken after a complete read, so a file that fails halfway gives no MD5
      // instead of one for its first part.
      if ((reader ? reader : &ReadPlainInPieces)(m_Path, sink)) m_MD5 = md5.Final();
    }
  } catch (const std::exception&) {
    m_MD5.reset();
  }
  m_Done.store(true, std::memory_order_release);
}

void CalcFileMD5Task::Finish() {
  // Unlike a read task, this one does not go back to a pool.
  if (m_Callback) m_Callback(m_Path, m_MD5);
}

void CalcDataMD5Task::Work(void*) {
  try {
    // Null data leaves the result unassigned, but the task is still marked done.
    if (m_Data) m_MD5 = MD5::Compute(*m_Data);
  } catch (const std::exception&) {
    m_MD5.reset();
  }
  m_Done.store(true, std::memory_order_release);
}

void CalcDataMD5Task::Finish() {
  if (m_Callback) m_Callback(m_MD5);
}

}  // namespace QuonCore::Util::Thread
