/*
 * Maps the recorder's and the player's result codes to their enumerator names. Both functions
 * return string literals, so a caller may keep the pointer and must not free it.
 */
#include "AudioOperError.h"

namespace QuonCore::Audio {

const char* AudioOperErrorName(AudioOperError error) {
  switch (error) {
    case AudioOperError::None: return "None";
    case AudioOperError::ArgumentError: return "ArgumentError";
    case AudioOperError::FileNotExist: return "FileNotExist";
    case AudioOperError::AudioNoData: return "AudioNoData";
    case AudioOperError::NoMicrophone: return "NoMicrophone";
    case AudioOperError::IsRecording: return "IsRecording";
    case AudioOperError::IsNotRecording: return "IsNotRecording";
    case AudioOperError::WriteFileError: return "WriteFileError";
    case AudioOperError::ReadFileError: return "ReadFileError";
    case AudioOperError::NetError: return "NetError";
    case AudioOperError::RecordTooShort: return "RecordTooShort";
    case AudioOperError::ZeroVoice: return "ZeroVoice";
  }
  // With no default case above, a compiler that warns about unhandled enumerators can point out a
  // newly added one. A number cast from outside the enum, such as 12, ends here.
  return "Unknown";
}

const char* AudioPlayResultName(AudioPlayResult result) {
  switch (result) {
    case AudioPlayResult::Start: return "Start";
    case AudioPlayResult::End: return "End";
    case AudioPlayResult::ArgsError: return "ArgsError";
    case AudioPlayResult::FileNotExist: return "FileNotExist";
    case AudioPlayResult::ReadError: return "ReadError";
    case AudioPlayResult::DecodeError: return "DecodeError";
  }
  // Reached by values outside the enum, such as 6; the result is never null.
  return "Unknown";
}

}  // namespace QuonCore::Audio
