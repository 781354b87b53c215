/*
 * Turns float samples into an AMR-NB file away from the main thread. Get fills a pooled task, Work
 * resamples when needed, encodes and writes the file, and Finish reports the outcome and gives the
 * task back. m_Result is a plain bool: Work sets it before the release store to m_Done, so a
 * thread that has seen IsDone return true reads its final value.
 */
#include "AmrEncodeTask.h"

#include <algorithm>
#include <exception>

#include "AmrnbDLL.h"
#include "SampleConvert.h"
#include "engine/audio/Resampler.h"
#include "engine/files/AtomicFile.h"

namespace QuonCore::Audio {
namespace {
ObjectPool<AmrEncodeTask>& Pool() {
  static ObjectPool<AmrEncodeTask> s_Pool(32);
  return s_Pool;
}
}  // namespace

std::shared_ptr<AmrEncodeTask> AmrEncodeTask::Get(std::string path, Samples samples, int32_t sampleRate,
                                                  SaveCallback callback) {
  auto task = Pool().Get();
  if (!task) task = std::make_shared<AmrEncodeTask>();
  task->m_Path = std::move(path);
  task->m_Samples = std::move(samples);
  task->m_SampleRate = sampleRate;
  task->m_Result = false;
  task->m_Cancel.store(false, std::memory_order_relaxed);
  task->m_Done.store(false, std::memory_order_relaxed);
  task->m_Callback = std::move(callback);
  return task;
}

std::vector<uint8_t> AmrEncodeTask::Encode(std::span<const float> samples) {
  constexpr size_t kBlock = AmrnbDLL::FRAME_SAMPLES;
  std::vector<uint8_t> file(AmrnbDLL::Header.begin(), AmrnbDLL::Header.end());
  // An MR122 frame takes at most 32 bytes, so one second (8000 samples, 50 blocks) reserves 1600
  // bytes after the 6-byte header.
  file.reserve(file.size() + samples.size() / kBlock * 32);
  void* state = AmrnbDLL::Encoder_Interface_init(0);
  if (!state) return {};
  // Only whole blocks pass: 400 samples give blocks at 0 and 160, and the last 80 are left out.
  for (size_t i = 0; i + kBlock <= samples.size(); i += kBlock) {
    for (size_t k = 0; k < kBlock; ++k) m_InBuffer[k] = FloatToPcm16(samples[i + k]);
    const int32_t n = AmrnbDLL::Encoder_Interface_Encode(state, AmrnbDLL::Mode::MR122, m_InBuffer, m_OutBuffer, 0);
    // One bad count fails the whole file, and the state must be freed before this early return.
    if (n <= 0 || n > static_cast<int32_t>(sizeof m_OutBuffer)) {
      AmrnbDLL::Encoder_Interface_exit(state);
      return {};
    }
    file.insert(file.end(), m_OutBuffer, m_OutBuffer + n);
  }
  AmrnbDLL::Encoder_Interface_exit(state);
  return file;
}

void AmrEncodeTask::Work(void*) {
  try {
    // Cancel is looked at once, here; a later one does not stop the encoding.
    if (!m_Cancel.load(std::memory_order_acquire) && m_Samples && !m_Samples->empty()) {
      // Samples at another rate would play slowed or hurried, at the wrong pitch.
      std::vector<uint8_t> file;
      if (m_SampleRate > 0 && m_SampleRate != AmrnbDLL::SAMPLE_RATE) {
        file = Encode(Engine::Resample(*m_Samples, m_SampleRate, AmrnbDLL::SAMPLE_RATE));
      } else {
        file = Encode(*m_Samples);
      }
      std::string error;
      m_Result = !file.empty() && Engine::WriteFileReplacing(m_Path, file, error);
    }
  } catch (const std::exception&) {
    m_Result = false;
  }
  // Also reached after a cancel or a caught exception, so whoever polls IsDone is not left
  // waiting.
  m_Done.store(true, std::memory_order_release);
}

void AmrEncodeTask::Finish() {
  auto callback = std::move(m_Callback);
  // The path goes out by reference, so the callback must run before the task returns to the pool.
  if (callback) callback(m_Path, m_Result);
  Pool().Recycle(shared_from_this());
}

void AmrEncodeTask::Reset() {
  m_Path.clear();
  m_Samples.reset();
  m_SampleRate = 0;
  m_Result = false;
  m_Cancel.store(false, std::memory_order_relaxed);
  m_Done.store(false, std::memory_order_relaxed);
  m_Callback = nullptr;
  std::fill(std::begin(m_InBuffer), std::end(m_InBuffer), int16_t{0});
  std::fill(std::begin(m_OutBuffer), std::end(m_OutBuffer), uint8_t{0});
}

}  // namespace QuonCore::Audio
