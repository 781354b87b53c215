#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AmrEncodeTask.h"

namespace QuonCore::Audio {

// Encodes float samples to a single-channel MP3 file on a worker thread (the given
// rate; 128 kbit/s, quality 5). The encoder is flushed, so the file holds every sample,
// and its first frame carries the info tag (length, delay, padding) for gapless
// decoding. The file replaces its path only once complete. Pooled (32): Get on the main thread;
// back to the pool right after its callback.
class Mp3EncodeTask : public Util::Thread::IThreadTask,
                      public IResetInterface,
                      public std::enable_shared_from_this<Mp3EncodeTask> {
 public:
  static std::shared_ptr<Mp3EncodeTask> Get(std::string path, Samples samples, int32_t sampleRate,
                                            SaveCallback callback);

  // Encodes into the task's output buffer; returns the byte count, 0 without samples,
  // negative when the encoder fails. Any thread, one at a time per task.
  int32_t Encode(std::span<const float> samples, int32_t sampleRate, int32_t bitRate, int32_t quality);
  const std::vector<uint8_t>& encodeData() const { return m_EncodeData; }

  void Work(void* state) override;
  void Cancel() override { m_Cancel.store(true, std::memory_order_release); }
  void Finish() override;
  bool IsDone() override { return m_Done.load(std::memory_order_acquire); }
  void Reset() override;

 private:
  std::string m_Path;
  Samples m_Samples;
  int32_t m_SampleRate = 0;
  std::vector<int16_t> m_PCMData;
  std::vector<uint8_t> m_EncodeData;
  bool m_Result = false;
  std::atomic<bool> m_Cancel{false};
  std::atomic<bool> m_Done{false};
  SaveCallback m_Callback;
};

}  // namespace QuonCore::Audio
