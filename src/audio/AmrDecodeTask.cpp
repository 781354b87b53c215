/*
 * Turns one AMR-NB file into float samples in two passes over the frame chain. Get hands out a
 * pooled or new task, Work reads and decodes the file, and Finish passes the result to the
 * callback and recycles the task. The result sits in m_Samples and m_SampleLength, which may be
 * read from another thread once m_Done is set.
 */
#include "AmrDecodeTask.h"

#include <algorithm>
#include <exception>

#include "AmrnbDLL.h"
#include "storage/IOUtils.h"

namespace QuonCore::Audio {
namespace {
ObjectPool<AmrDecodeTask>& Pool() {
  static ObjectPool<AmrDecodeTask> s_Pool(32);
  return s_Pool;
}
}  // namespace

std::shared_ptr<AmrDecodeTask> AmrDecodeTask::Get(std::string path, Callback callback) {
  auto task = Pool().Get();
  if (!task) task = std::make_shared<AmrDecodeTask>();
  task->m_Path = std::move(path);
  task->m_SampleLength = 0;
  task->m_Cancel.store(false, std::memory_order_relaxed);
  task->m_Done.store(false, std::memory_order_relaxed);
  task->m_Callback = std::move(callback);
  return task;
}

int32_t AmrDecodeTask::Decode(std::span<const uint8_t> data) {
  m_SampleLength = 0;
  const size_t length = data.size();
  const size_t magic = AmrnbDLL::Header.size();
  if (length <= magic || !std::equal(AmrnbDLL::Header.begin(), AmrnbDLL::Header.end(), data.begin())) return 0;

  // Count pass: whole frames only, and no more than MAX_SAMPLES.
  int32_t count = 0;
  size_t end = magic;
  while (end < length && count + AmrnbDLL::FRAME_SAMPLES <= MAX_SAMPLES) {
    // Type 7 (header byte 0x3C) has 31 payload bytes, so the frame takes 32. After the 6-byte
    // magic it needs 38 bytes in all: with 37, 6 + 31 >= 37 ends the pass. A type of size 0 takes
    // one byte and still counts 160 samples.
    const auto size = static_cast<size_t>(sizes[(data[end] >> 3) & 15]);
    if (end + size >= length) break;  // the header byte and `size` payload bytes must lie before `length`
    count += AmrnbDLL::FRAME_SAMPLES;
    end += size + 1;
  }
  if (count == 0) return 0;
  // Grows only, so the array can be longer than this result; m_SampleLength marks the valid part.
  if (m_Samples.size() < static_cast<size_t>(count)) m_Samples.assign(static_cast<size_t>(count), 0.0f);

  void* state = AmrnbDLL::Decoder_Interface_init();
  if (!state) return 0;
  size_t pos = magic;
  size_t out = 0;
  while (pos < end) {
    const auto size = static_cast<size_t>(sizes[(data[pos] >> 3) & 15]);
    // The decoder reads a whole frame of the type's size; the rest of the buffer is zero.
    std::fill(m_Buffer.begin(), m_Buffer.end(), uint8_t{0});
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(pos), size + 1, m_Buffer.begin());
    AmrnbDLL::Decoder_Interface_Decode(state, m_Buffer.data(), m_DecodeBuffer.data(), 0);
    // The factor is 1/32768: -32768 becomes -1.0 and 16384 becomes 0.5.
    for (int16_t s : m_DecodeBuffer) m_Samples[out++] = static_cast<float>(s) * 0.000030517578125f;
    pos += size + 1;
  }
  AmrnbDLL::Decoder_Interface_exit(state);
  m_SampleLength = count;
  return count;
}

// Cancel is checked once, before the read; a later one does not interrupt decoding.
void AmrDecodeTask::Work(void*) {
  try {
    if (!m_Cancel.load(std::memory_order_acquire)) {
      int32_t length = 0;
      if (Util::IOUtils::GetBinaryAsset(m_Path, m_FileData, length) && length > 0) {
        Decode(std::span(m_FileData.data(), static_cast<size_t>(length)));
      }
    }
  } catch (const std::exception&) {
    m_SampleLength = 0;
  }
  // Set after cancel and failure too. The release store pairs with the acquire in IsDone, so
  // whoever sees true also sees the samples.
  m_Done.store(true, std::memory_order_release);
}

// Recycling comes last because the callback's path and samples refer to this task's own members.
void AmrDecodeTask::Finish() {
  auto callback = std::move(m_Callback);
  if (callback) callback(m_Path, m_SampleLength > 0 ? &m_Samples : nullptr, m_SampleLength);
  Pool().Recycle(shared_from_this());
}

void AmrDecodeTask::Reset() {
  m_Path.clear();
  m_SampleLength = 0;
  m_Cancel.store(false, std::memory_order_relaxed);
  m_Done.store(false, std::memory_order_relaxed);
  m_Callback = nullptr;
  m_Buffer.fill(0);
  m_DecodeBuffer.fill(0);
  std::fill(m_Samples.begin(), m_Samples.end(), 0.0f);
}

}  // namespace QuonCore::Audio
