/*
 * Forwards each encoder call to a function pointer looked up in the MP3 library at run time. The
 * first use of L() builds the single Lame, which opens the library and binds its entry points;
 * later calls reuse it. A caller starts with lame_init, passes the returned handle to the other
 * calls and ends with lame_close. Only lame_init tests whether the library loaded.
 */
#include "LameDLL.h"

#include <lame/lame.h>

#include <algorithm>
#include <mutex>

#include "engine/core/SharedLibrary.h"

namespace QuonCore::Audio {
namespace {
std::mutex s_SetupLock;
lame_global_flags* G(void* handle) { return static_cast<lame_global_flags*>(handle); }

// Opened with the first encoder, not at program start: most runs never record.
struct Lame {
  // Taking each type from lame.h keeps the signatures in step with the header. decltype does not
  // evaluate its operand, so this needs no link-time reference to the library.
  decltype(&::lame_init) init = nullptr;
  decltype(&::lame_set_num_channels) setNumChannels = nullptr;
  decltype(&::lame_set_in_samplerate) setInSamplerate = nullptr;
  decltype(&::lame_set_brate) setBrate = nullptr;
  decltype(&::lame_set_mode) setMode = nullptr;
  decltype(&::lame_set_quality) setQuality = nullptr;
  decltype(&::lame_init_params) initParams = nullptr;
  decltype(&::lame_encode_buffer) encodeBuffer = nullptr;
  decltype(&::lame_encode_flush) encodeFlush = nullptr;
  decltype(&::lame_get_lametag_frame) getLametagFrame = nullptr;
  decltype(&::lame_close) close = nullptr;
  Engine::SharedLibrary library{"libmp3lame.so.0"};
  Lame() {
    // The compiler cannot check the string against the pointer: the name of another function would
    // still compile, then be called with the wrong signature.
    library.Bind(init, "lame_init");
    library.Bind(setNumChannels, "lame_set_num_channels");
    library.Bind(setInSamplerate, "lame_set_in_samplerate");
    library.Bind(setBrate, "lame_set_brate");
    library.Bind(setMode, "lame_set_mode");
    library.Bind(setQuality, "lame_set_quality");
    library.Bind(initParams, "lame_init_params");
    library.Bind(encodeBuffer, "lame_encode_buffer");
    library.Bind(encodeFlush, "lame_encode_flush");
    library.Bind(getLametagFrame, "lame_get_lametag_frame");
    library.Bind(close, "lame_close");
  }
};
const Lame& L() {
  // Initialisation of a local static runs once even if several threads arrive together; the others
  // wait until the binding is finished.
  static const Lame lame;
  return lame;
}
}  // namespace

void* LameDLL::lame_init() {
  std::lock_guard lock(s_SetupLock);
  // Without the library no encoder is made; every other call needs one.
  return L().library.failure().empty() ? L().init() : nullptr;
}
int32_t LameDLL::lame_set_num_channels(void* h, int32_t v) { return L().setNumChannels(G(h), v); }
int32_t LameDLL::lame_set_in_samplerate(void* h, int32_t v) { return L().setInSamplerate(G(h), v); }
int32_t LameDLL::lame_set_brate(void* h, int32_t v) { return L().setBrate(G(h), v); }
// The cast does no range check, so the value must already be one of the MPEG_mode numbers.
int32_t LameDLL::lame_set_mode(void* h, int32_t v) { return L().setMode(G(h), static_cast<MPEG_mode>(v)); }
int32_t LameDLL::lame_set_quality(void* h, int32_t v) { return L().setQuality(G(h), v); }
int32_t LameDLL::lame_init_params(void* h) {
  std::lock_guard lock(s_SetupLock);
  return L().initParams(G(h));
}
int32_t LameDLL::lame_encode_buffer(void* h, const int16_t* left, const int16_t* right, int32_t samples, uint8_t* out,
                                    int32_t capacity) {
  return L().encodeBuffer(G(h), left, right, samples, out, capacity);
}
int32_t LameDLL::lame_encode_flush(void* h, uint8_t* out, int32_t capacity) {
  return L().encodeFlush(G(h), out, capacity);
}
int32_t LameDLL::lame_get_lametag_frame(void* h, uint8_t* out, int32_t capacity) {
  // Converting a negative capacity to size_t would give a huge size; -1 becomes 0 here instead.
  return static_cast<int32_t>(L().getLametagFrame(G(h), out, static_cast<size_t>(std::max(capacity, 0))));
}
int32_t LameDLL::lame_close(void* h) { return L().close(G(h)); }

}  // namespace QuonCore::Audio
