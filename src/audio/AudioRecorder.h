#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "AmrEncodeTask.h"
#include "AudioOperError.h"
#include "engine/assets/AudioClip.h"

namespace QuonCore::Audio {

// The voice recorder: records the first microphone into a clip, keeps the last recording
// that lasted at least a second, and saves it as AMR-NB or MP3 on the worker pool under
// "Audio/Record/" of the persistent data folder. Main thread only.
class AudioRecorder {
 public:
  static constexpr int32_t AMR_SAMPLERATE = 8000;
  static constexpr int32_t SAVE_AMR = 1;
  static constexpr int32_t SAVE_MP3 = 2;
  static constexpr const char* SAVE_RELATIVE_PATH = "Audio/Record/";
  // SAVE_RELATIVE_PATH made absolute when the recorder is made (the folder is created).
  static const std::string& SAVE_ABSOLUTE_PATH();

  AudioRecorder();

  // IsNotRecording, as for a microphone that gives no clip, for a length or rate the
  // engine does not record (see Engine::Microphone::Start).
  AudioOperError StartRecord(int32_t seconds, int32_t sampleRate);
  AudioOperError EndRecord();
  // Starts saving the last recording (SAVE_AMR or SAVE_MP3); the callback gets the file's
  // path and whether it was written. A recording open meanwhile does not matter: the last
  // finished one is saved, at its own rate (AMR is resampled to AMR_SAMPLERATE). Refused,
  // without a callback: without a recording (AudioNoData), for another format (ArgumentError).
  // Saves within the same second get distinct names ("_2", "_3", ... after the time).
  AudioOperError SaveRecord(int32_t format, SaveCallback callback);
  // The largest positive sample among the last `size` recorded; 0 when not recording.
  float GetRecordVolumn(int32_t size);
  static bool IsZeroVoice(std::span<const float> sampleData);
  void Release();

  bool isRecording() const { return m_Clip != nullptr; }
  const Samples& recordData() const { return m_RecordData; }
  int32_t sampleRate() const { return m_SampleRate; }

 private:
  std::string NextPath();

  std::shared_ptr<Engine::AudioClip> m_Clip;
  std::string m_Device;
  float m_StartTime = 0;
  int32_t m_SampleRate = 0;
  Samples m_RecordData;
  int32_t m_RecordSampleRate = 0;  // the rate of m_RecordData
  std::string m_Builder;
  // File names handed out for the current second.
  std::string m_LastStamp;
  std::set<std::string> m_StampNames;
};

}  // namespace QuonCore::Audio
