/*
 * Copies optional text into a malloc buffer and keeps that buffer under a single owner through
 * moves and disposal.
 */
#include "CString.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace QuonCore::Native {

CString::CString(const std::optional<std::string>& str) {
  if (!str) return;
  const size_t n = str->size();
  // The stored length counts the NUL, so n + 1 must fit too: 2147483646 bytes pass, 2147483647
  // throw.
  if (n >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::length_error("CString: text does not fit a 32-bit length");
  }
  auto* buffer = static_cast<char*>(std::malloc(n + 1));
  if (!buffer) throw std::bad_alloc();
  if (n > 0) std::memcpy(buffer, str->data(), n);
  buffer[n] = '\0';
  ptr_ = reinterpret_cast<intptr_t>(buffer);
  length_ = static_cast<int32_t>(n + 1);
}

CString::CString(CString&& other) noexcept : ptr_(other.ptr_), length_(other.length_) {
  other.ptr_ = 0;
  other.length_ = 0;
}

CString& CString::operator=(CString&& other) noexcept {
  // Without this test a self-move would free the buffer and lose the text.
  if (this != &other) {
    Dispose();
    ptr_ = other.ptr_;
    length_ = other.length_;
    other.ptr_ = 0;
    other.length_ = 0;
  }
  return *this;
}

void CString::Dispose() {
  if (ptr_ != 0) std::free(reinterpret_cast<void*>(ptr_));
  ptr_ = 0;
  length_ = 0;
}

}  // namespace QuonCore::Native
