#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/IThreadTask.h"
#include "core/ObjectPool.h"

namespace QuonCore::Audio {

// Decodes an AMR-NB file (plain file or package asset) to float samples at 8000 Hz on a
// worker thread. Only whole frames are decoded: a frame whose payload runs past the data
// ends decoding there. A file without the "#!AMR\n" magic, too short, or without one
// whole frame gives no samples. Pooled (32): Get on the main thread; the callback gets
// the task's reused array, valid during the call only (its first `length` values), and
// the task goes back to the pool right after it.
class AmrDecodeTask : public Util::Thread::IThreadTask,
                      public IResetInterface,
                      public std::enable_shared_from_this<AmrDecodeTask> {
 public:
  using Callback = std::function<void(const std::string& path, const std::vector<float>* samples, int32_t length)>;
  // Payload bytes after the frame-header byte, by frame type (bits 6..3 of that byte).
  static constexpr std::array<int32_t, 16> sizes = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};
  // At most one hour of samples is decoded from one file.
  static constexpr int32_t MAX_SAMPLES = 8000 * 3600;

  static std::shared_ptr<AmrDecodeTask> Get(std::string path, Callback callback);

  // Decodes `data` into the task's samples; returns the sample count (0: no samples).
  // Any thread, one at a time per task.
  int32_t Decode(std::span<const uint8_t> data);
  const std::vector<float>& samples() const { return m_Samples; }

  void Work(void* state) override;
  void Cancel() override { m_Cancel.store(true, std::memory_order_release); }
  void Finish() override;
  bool IsDone() override { return m_Done.load(std::memory_order_acquire); }
  void Reset() override;

 private:
  std::string m_Path;
  std::vector<uint8_t> m_FileData;  // reused read buffer; the file's length travels beside it
  std::array<uint8_t, 512> m_Buffer{};
  std::array<int16_t, 160> m_DecodeBuffer{};
  std::vector<float> m_Samples;
  int32_t m_SampleLength = 0;
  std::atomic<bool> m_Cancel{false};
  std::atomic<bool> m_Done{false};
  Callback m_Callback;
};

}  // namespace QuonCore::Audio
