#pragma once
#include <cstdint>

namespace QuonCore::Resource {

// Result of zip extraction and other resource file operations. EncryptError,
// DecryptError, ZipCompressError and FormatNotMatch are not produced by IOUtils.
enum class ResourceOperationError : int32_t {
  None = 0,
  InvalidParameter = 1,
  FileNotExist = 2,
  FileOpenError = 3,
  EncryptError = 4,
  DecryptError = 5,
  ZipCompressError = 6,
  ZipExtractError = 7,
  ZipCrcError = 8,
  FormatNotMatch = 9,
};

// The member's name, as messages show it ("ZipCrcError").
const char* ResourceOperationErrorName(ResourceOperationError error);

}  // namespace QuonCore::Resource
