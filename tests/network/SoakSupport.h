#pragma once
// What the soak tests measure: the live heap, the thread count and the run's length.
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

// Under a sanitizer the heap is the sanitizer's; it reports its own live bytes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUON_SOAK_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUON_SOAK_SANITIZER_HEAP 1
#endif
#endif
#ifdef QUON_SOAK_SANITIZER_HEAP
// From the sanitizer runtime (its header ships with clang only).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace QuonTest {

// Bytes of live heap, not counting memory the allocator keeps for reuse.
inline size_t LiveHeapBytes() {
#ifdef QUON_SOAK_SANITIZER_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// QUON_SOAK_SECONDS (default 30), kept within 1 to 60.
inline double SoakSeconds() {
  const char* text = std::getenv("QUON_SOAK_SECONDS");
  const double s = text ? std::atof(text) : 30.0;
  return std::clamp(s, 1.0, 60.0);
}

// Threads of this process.
inline int ThreadCount() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  }
  return -1;
}

}  // namespace QuonTest
