/*
 * Records the microphone into a clip, keeps the samples of the last finished recording and hands
 * them to an encode task. A set m_Clip is what counts as recording: StartRecord sets it and
 * EndRecord takes it away, copying the part that was recorded into m_RecordData. Those samples are
 * shared and const, and a later recording stores a new vector, so a save under way keeps its own
 * data.
 */
#include "AudioRecorder.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "Mp3EncodeTask.h"
#include "core/ThreadMgr.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "storage/IOUtils.h"

namespace QuonCore::Audio {
namespace {
// Empty until the first AudioRecorder is constructed.
std::string s_SaveAbsolutePath;
}

const std::string& AudioRecorder::SAVE_ABSOLUTE_PATH() { return s_SaveAbsolutePath; }

AudioRecorder::AudioRecorder() {
  s_SaveAbsolutePath = Util::IOUtils::GetAbsolutePath(SAVE_RELATIVE_PATH, Engine::Application::persistentDataPath());
  if (!Util::IOUtils::Exists(s_SaveAbsolutePath)) Util::IOUtils::CreateFolder(s_SaveAbsolutePath);
}

AudioOperError AudioRecorder::StartRecord(int32_t seconds, int32_t sampleRate) {
  if (m_Device.empty()) {
    const auto devices = Engine::Microphone::devices();
    if (devices.empty()) return AudioOperError::NoMicrophone;
    // The device is remembered, so later recordings do not ask for the list again.
    m_Device = devices.front();
  }
  if (m_Clip) return AudioOperError::IsRecording;
  m_SampleRate = sampleRate;
  m_StartTime = static_cast<float>(Engine::Time::realtimeSinceStartup());
  m_Clip = Engine::Microphone::Start(m_Device, false, seconds, sampleRate);
  // A null clip leaves the recorder idle, so StartRecord can be tried again.
  return m_Clip ? AudioOperError::None : AudioOperError::IsNotRecording;
}

AudioOperError AudioRecorder::EndRecord() {
  if (!m_Clip) return AudioOperError::IsNotRecording;
  if (m_Device.empty()) return AudioOperError::NoMicrophone;
  Engine::Microphone::End(m_Device);
  const float elapsed = static_cast<float>(Engine::Time::realtimeSinceStartup()) - m_StartTime;
  auto clip = std::move(m_Clip);
  m_Clip = nullptr;
  // A recording under one second is dropped, and m_RecordData still holds the one before it.
  if (elapsed < 1.0f) {
    Engine::Asset::Destroy(clip.get());
    return AudioOperError::RecordTooShort;
  }
  const auto maxLength = static_cast<int64_t>(elapsed * static_cast<float>(m_SampleRate));
  // Only the elapsed part is kept: 2.5 s at 8000 Hz gives 20000 samples. The clamp covers a
  // recording left open past the clip's end.
  const int64_t n = std::clamp<int64_t>(maxLength, 0, clip->samples());
  auto data = std::make_shared<std::vector<float>>(static_cast<size_t>(n));
  clip->GetData(*data, 0);
  Engine::Asset::Destroy(clip.get());
  m_RecordData = std::move(data);
  m_RecordSampleRate = m_SampleRate;
  // ZeroVoice is only a report; the silent samples are already stored and can be saved.
  return IsZeroVoice(*m_RecordData) ? AudioOperError::ZeroVoice : AudioOperError::None;
}

bool AudioRecorder::IsZeroVoice(std::span<const float> sampleData) {
  // Looks at each 100th sample, 80 a second at 8000 Hz; an empty span counts as silent.
  for (size_t i = 0; i < sampleData.size(); i += 100) {
    if (sampleData[i] > 0.001f) return false;
  }
  return true;
}

float AudioRecorder::GetRecordVolumn(int32_t size) {
  if (m_Device.empty() || !m_Clip || !Engine::Microphone::IsRecording(m_Device)) return 0;
  const int32_t n = Engine::Microphone::GetPosition(m_Device);
  if (n <= 0 || size <= 0) return 0;
  // With 300 samples recorded and 1024 asked for, the window shrinks to 300, so the offset n -
  // size stays at 0 or above.
  size = std::min(size, n);
  std::vector<float> window(static_cast<size_t>(size));
  m_Clip->GetData(window, n - size);
  return std::max(0.0f, *std::max_element(window.begin(), window.end()));
}

std::string AudioRecorder::NextPath() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[40];
  // The day is not padded: 5 March gives "03_5".
  std::snprintf(stamp, sizeof stamp, "%04d_%02d_%d_%02d_%02d_%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  if (m_LastStamp != stamp) {
    m_LastStamp = stamp;
    m_StampNames.clear();
  }
  // A second save in the same second, or a file left by an earlier run, gets a suffix.
  for (int k = 1;; ++k) {
    m_Builder = SAVE_ABSOLUTE_PATH();
    m_Builder += stamp;
    if (k > 1) {
      m_Builder += '_';
      m_Builder += std::to_string(k);
    }
    // Both tests are needed: a worker writes the file later, so a name just handed out may not be
    // on disk yet.
    if (!m_StampNames.contains(m_Builder) && !Util::IOUtils::Exists(m_Builder)) break;
  }
  m_StampNames.insert(m_Builder);
  return m_Builder;
}

AudioOperError AudioRecorder::SaveRecord(int32_t format, SaveCallback callback) {
  if (!m_RecordData) return AudioOperError::AudioNoData;
  if (format != SAVE_AMR && format != SAVE_MP3) return AudioOperError::ArgumentError;
  // Taken after the checks, so a refused save uses up no name.
  std::string path = NextPath();
  if (format == SAVE_MP3) {
    Util::Thread::ThreadMgr::Run(
        Mp3EncodeTask::Get(std::move(path), m_RecordData, m_RecordSampleRate, std::move(callback)));
  } else {
    Util::Thread::ThreadMgr::Run(
        AmrEncodeTask::Get(std::move(path), m_RecordData, m_RecordSampleRate, std::move(callback)));
  }
  return AudioOperError::None;
}

void AudioRecorder::Release() {
  // May store a recording that was still open, so the data is dropped after it.
  EndRecord();
  m_RecordData.reset();
  m_RecordSampleRate = 0;
}

}  // namespace QuonCore::Audio
