#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace QuonCore::Native {

// Owner of one heap buffer holding a NUL-terminated UTF-8 copy of a string, for
// passing text to the plugin library. The creator disposes it right after the call
// that uses it (the destructor does too); the library never keeps the pointer.
class CString {
 public:
  CString() = default;
  // None gives ptr 0 and length 0; an empty string still gets a one-byte buffer.
  explicit CString(const std::optional<std::string>& str);
  ~CString() { Dispose(); }
  CString(CString&& other) noexcept;
  CString& operator=(CString&& other) noexcept;
  CString(const CString&) = delete;
  CString& operator=(const CString&) = delete;

  // Address of the buffer, 0 when none. A pointer stored here is owned from then on
  // and released with free().
  intptr_t ptr() const { return ptr_; }
  void set_ptr(intptr_t value) { ptr_ = value; }
  // Bytes including the terminating NUL; 0 when none.
  int32_t length() const { return length_; }
  void set_length(int32_t value) { length_ = value; }

  const char* c_str() const { return reinterpret_cast<const char*>(ptr_); }

  // Frees the buffer; a second call does nothing.
  void Dispose();

 private:
  intptr_t ptr_ = 0;
  int32_t length_ = 0;
};

}  // namespace QuonCore::Native
