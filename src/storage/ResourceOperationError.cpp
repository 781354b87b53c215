/*
 * Maps a resource operation's error code to fixed text for log and error messages.
 */
#include "ResourceOperationError.h"

namespace QuonCore::Resource {

const char* ResourceOperationErrorName(ResourceOperationError error) {
  switch (error) {
    case ResourceOperationError::None: return "None";
    case ResourceOperationError::InvalidParameter: return "InvalidParameter";
    case ResourceOperationError::FileNotExist: return "FileNotExist";
    case ResourceOperationError::FileOpenError: return "FileOpenError";
    case ResourceOperationError::EncryptError: return "EncryptError";
    case ResourceOperationError::DecryptError: return "DecryptError";
    case ResourceOperationError::ZipCompressError: return "ZipCompressError";
    case ResourceOperationError::ZipExtractError: return "ZipExtractError";
    case ResourceOperationError::ZipCrcError: return "ZipCrcError";
    case ResourceOperationError::FormatNotMatch: return "FormatNotMatch";
  }
  // Reached only by a value outside the enum, such as 42 cast from an integer; callers thus get a
  // string literal, never null, and have nothing to free.
  return "Unknown";
}

}  // namespace QuonCore::Resource
