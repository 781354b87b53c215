#pragma once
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

using Samples = std::shared_ptr<const std::vector<float>>;
using SaveCallback = std::function<void(const std::string& path, bool ok)>;

// Encodes float samples to an AMR-NB file (mode MR122) on a worker thread: the "#!AMR\n"
// header, then one frame per whole block of 160 samples; a shorter last block is
// dropped. Samples at another rate are resampled to 8000 Hz first, the only rate the
// format has. The file replaces its path only once complete. Pooled (32): Get on the main
// thread; back to the pool right after its callback.
class AmrEncodeTask : public Util::Thread::IThreadTask,
                      public IResetInterface,
                      public std::enable_shared_from_this<AmrEncodeTask> {
 public:
  static std::shared_ptr<AmrEncodeTask> Get(std::string path, Samples samples, int32_t sampleRate,
                                            SaveCallback callback);

  // The file's bytes for `samples` at 8000 Hz (header and frames); any thread.
  std::vector<uint8_t> Encode(std::span<const float> samples);

  void Work(void* state) override;
  void Cancel() override { m_Cancel.store(true, std::memory_order_release); }
  void Finish() override;
  bool IsDone() override { return m_Done.load(std::memory_order_acquire); }
  void Reset() override;

 private:
  std::string m_Path;
  Samples m_Samples;
  int32_t m_SampleRate = 0;
  int16_t m_InBuffer[160] = {};
  uint8_t m_OutBuffer[256] = {};
  bool m_Result = false;
  std::atomic<bool> m_Cancel{false};
  std::atomic<bool> m_Done{false};
  SaveCallback m_Callback;
};

}  // namespace QuonCore::Audio
