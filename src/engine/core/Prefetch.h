#pragma once
#include <cstddef>

namespace Engine {

// Asks the memory for every cache line of [data, data + bytes) without waiting for it:
// for loops that know which scattered blocks they will read a little later.
inline void PrefetchRange(const void* data, size_t bytes) {
  const char* p = static_cast<const char*>(data);
  for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(p + at);
}

}  // namespace Engine
