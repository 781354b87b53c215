/*
 * Turns one block of float samples into an MP3 file in a single pass. Get prepares a pooled or new
 * task, Work encodes and writes the file on the worker, and Finish reports the outcome and then
 * recycles the task. Encode covers an encoder's whole life, from lame_init to lame_close, and
 * leaves its output in a buffer that Work writes out.
 */
#include "Mp3EncodeTask.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "LameDLL.h"
#include "SampleConvert.h"
#include "engine/files/AtomicFile.h"

namespace QuonCore::Audio {
namespace {
ObjectPool<Mp3EncodeTask>& Pool() {
  static ObjectPool<Mp3EncodeTask> s_Pool(32);
  return s_Pool;
}
constexpr int32_t kMono = 3;           // MPEG_mode MONO
constexpr int32_t kFlushBytes = 7200;  // what the encoder may still hold at the end
}  // namespace

std::shared_ptr<Mp3EncodeTask> Mp3EncodeTask::Get(std::string path, Samples samples, int32_t sampleRate,
                                                  SaveCallback callback) {
  auto task = Pool().Get();
  if (!task) task = std::make_shared<Mp3EncodeTask>();
  task->m_Path = std::move(path);
  task->m_Samples = std::move(samples);
  task->m_SampleRate = sampleRate;
  task->m_Result = false;
  task->m_Cancel.store(false, std::memory_order_relaxed);
  task->m_Done.store(false, std::memory_order_relaxed);
  task->m_Callback = std::move(callback);
  return task;
}

int32_t Mp3EncodeTask::Encode(std::span<const float> samples, int32_t sampleRate, int32_t bitRate, int32_t quality) {
  if (samples.empty()) return 0;
  // The encoder's counts are ints; the capacity below must fit one too.
  if (samples.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2)) return -1;
  const auto count = static_cast<int32_t>(samples.size());
  // The buffer only grows, so after a longer recording it holds more than this one needs; count,
  // not its size, marks the valid part.
  if (m_PCMData.size() < samples.size()) m_PCMData.resize(samples.size());
  std::transform(samples.begin(), samples.end(), m_PCMData.begin(), FloatToPcm16);

  void* h = LameDLL::lame_init();
  if (!h) return -1;
  LameDLL::lame_set_num_channels(h, 1);
  LameDLL::lame_set_in_samplerate(h, sampleRate);
  LameDLL::lame_set_brate(h, bitRate);
  LameDLL::lame_set_quality(h, quality);
  LameDLL::lame_set_mode(h, kMono);
  // Applies the settings made above, so it has to follow all of them and precede the first encode
  // call.
  const int32_t r = LameDLL::lame_init_params(h);
  if (r < 0) {
    LameDLL::lame_close(h);
    return r;
  }
  // Worst case of one encode call as the library documents it, plus the final flush.
  const auto capacity = static_cast<int32_t>(static_cast<double>(count) * 1.25) + 7200;
  // For 16000 samples, capacity is 16000 × 1.25 + 7200 = 27200 and total is 34400. The flush
  // therefore has at least 7200 bytes left even when the encode call fills its whole capacity.
  const size_t total = static_cast<size_t>(capacity) + kFlushBytes;
  if (m_EncodeData.size() < total) m_EncodeData.resize(total);
  int32_t result =
      LameDLL::lame_encode_buffer(h, m_PCMData.data(), m_PCMData.data(), count, m_EncodeData.data(), capacity);
  if (result >= 0) {
    const int32_t tail =
        LameDLL::lame_encode_flush(h, m_EncodeData.data() + result, static_cast<int32_t>(total) - result);
    // A negative tail replaces the count, because adding it would hide the error: 5000 and 900
    // give 5900, but 5000 and -1 give -1.
    result = tail < 0 ? tail : result + tail;
  }
  if (result > 0) {
    // The placeholder frame at the start becomes the info frame, so decoders drop the
    // encoder's delay and padding and the file plays exactly the recorded length.
    uint8_t tag[2880];
    // Has to come after the flush, when the stream's totals are final, and before lame_close frees
    // the encoder.
    const int32_t n = LameDLL::lame_get_lametag_frame(h, tag, static_cast<int32_t>(sizeof tag));
    if (n > 0 && n <= result) std::copy_n(tag, n, m_EncodeData.begin());
  }
  LameDLL::lame_close(h);
  return result;
}

void Mp3EncodeTask::Work(void*) {
  try {
    // Cancellation is read once, before encoding; a later request does not stop the write.
    if (!m_Cancel.load(std::memory_order_acquire) && m_Samples) {
      const int32_t n = Encode(*m_Samples, m_SampleRate, 128, 5);
      if (n > 0 && m_EncodeData.size() >= static_cast<size_t>(n)) {
        std::string error;
        m_Result = Engine::WriteFileReplacing(m_Path, std::span(m_EncodeData.data(), static_cast<size_t>(n)), error);
      }
    }
  } catch (const std::exception&) {
    // A failed allocation, for example, ends as an unsuccessful save, and m_Done is still set
    // below.
    m_Result = false;
  }
  // Pairs with the acquire load in IsDone: a thread that sees true also sees the final m_Result.
  m_Done.store(true, std::memory_order_release);
}

void Mp3EncodeTask::Finish() {
  auto callback = std::move(m_Callback);
  if (callback) callback(m_Path, m_Result);
  // Recycling comes last because the callback still reads m_Path.
  Pool().Recycle(shared_from_this());
}

void Mp3EncodeTask::Reset() {
  m_Path.clear();
  m_Samples.reset();
  m_SampleRate = 0;
  m_Result = false;
  m_Cancel.store(false, std::memory_order_relaxed);
  m_Done.store(false, std::memory_order_relaxed);
  m_Callback = nullptr;
  // Zeroes the old audio but keeps the vector's length, so the next run can reuse the memory.
  std::fill(m_PCMData.begin(), m_PCMData.end(), int16_t{0});
  std::fill(m_EncodeData.begin(), m_EncodeData.end(), uint8_t{0});
}

}  // namespace QuonCore::Audio
