#pragma once
#include <cstdint>

namespace QuonCore::Audio {

// Result of the recorder's operations.
enum class AudioOperError : int32_t {
  None = 0,
  ArgumentError = 1,
  FileNotExist = 2,
  AudioNoData = 3,
  NoMicrophone = 4,
  IsRecording = 5,
  IsNotRecording = 6,
  WriteFileError = 7,
  ReadFileError = 8,
  NetError = 9,
  RecordTooShort = 10,
  ZeroVoice = 11,
};

const char* AudioOperErrorName(AudioOperError error);

// Result passed to a player's callback.
enum class AudioPlayResult : int32_t {
  Start = 0,
  End = 1,
  ArgsError = 2,
  FileNotExist = 3,
  ReadError = 4,
  DecodeError = 5,
};

const char* AudioPlayResultName(AudioPlayResult result);

}  // namespace QuonCore::Audio
