/*
 * Forwards each call to the LAME function of the same name after casting the opaque handle back to
 * the library's type. The leading :: selects the global C function; without it a method would call
 * itself. An encoder goes through lame_init, the setters and lame_init_params before it encodes,
 * and ends with lame_close.
 */
#include "LameDLL.h"

#include <lame/lame.h>

#include <algorithm>
#include <mutex>

namespace QuonCore::Audio {
namespace {
// One lock for the whole process, shared by the two setup calls; encoding on separate handles does
// not wait for it.
std::mutex s_SetupLock;
lame_global_flags* G(void* handle) { return static_cast<lame_global_flags*>(handle); }
}  // namespace

void* LameDLL::lame_init() {
  std::lock_guard lock(s_SetupLock);
  return ::lame_init();
}
int32_t LameDLL::lame_set_num_channels(void* h, int32_t v) { return ::lame_set_num_channels(G(h), v); }
int32_t LameDLL::lame_set_in_samplerate(void* h, int32_t v) { return ::lame_set_in_samplerate(G(h), v); }
int32_t LameDLL::lame_set_brate(void* h, int32_t v) { return ::lame_set_brate(G(h), v); }
int32_t LameDLL::lame_set_mode(void* h, int32_t v) { return ::lame_set_mode(G(h), static_cast<MPEG_mode>(v)); }
int32_t LameDLL::lame_set_quality(void* h, int32_t v) { return ::lame_set_quality(G(h), v); }
int32_t LameDLL::lame_init_params(void* h) {
  std::lock_guard lock(s_SetupLock);
  return ::lame_init_params(G(h));
}
int32_t LameDLL::lame_encode_buffer(void* h, const int16_t* left, const int16_t* right, int32_t samples, uint8_t* out,
                                    int32_t capacity) {
  return ::lame_encode_buffer(G(h), left, right, samples, out, capacity);
}
int32_t LameDLL::lame_encode_flush(void* h, uint8_t* out, int32_t capacity) {
  return ::lame_encode_flush(G(h), out, capacity);
}
int32_t LameDLL::lame_get_lametag_frame(void* h, uint8_t* out, int32_t capacity) {
  // A negative capacity becomes 0, since -1 as size_t would be a huge size.
  return static_cast<int32_t>(::lame_get_lametag_frame(G(h), out, static_cast<size_t>(std::max(capacity, 0))));
}
int32_t LameDLL::lame_close(void* h) { return ::lame_close(G(h)); }

}  // namespace QuonCore::Audio
