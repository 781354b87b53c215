#pragma once
#include <cstdint>

namespace QuonCore::Audio {

// The MP3 encoder library's plain C entry points, opened on first use (lame_init gives
// null when it cannot be loaded). A handle belongs to one thread at a time. The library
// fills shared tables the first time an encoder is set up, so lame_init and
// lame_init_params run one thread at a time.
class LameDLL {
 public:
  static void* lame_init();
  static int32_t lame_set_num_channels(void* handle, int32_t value);
  static int32_t lame_set_in_samplerate(void* handle, int32_t value);
  static int32_t lame_set_brate(void* handle, int32_t value);
  static int32_t lame_set_mode(void* handle, int32_t value);
  static int32_t lame_set_quality(void* handle, int32_t value);
  static int32_t lame_init_params(void* handle);
  static int32_t lame_encode_buffer(void* handle, const int16_t* left, const int16_t* right, int32_t samples,
                                    uint8_t* out, int32_t capacity);
  // The frames still buffered in the encoder; returns the bytes written (negative on failure).
  static int32_t lame_encode_flush(void* handle, uint8_t* out, int32_t capacity);
  // The stream's info frame (length, encoder delay and padding, for gapless decoding),
  // written over the placeholder frame the encoder put first; returns its size.
  static int32_t lame_get_lametag_frame(void* handle, uint8_t* out, int32_t capacity);
  static int32_t lame_close(void* handle);
};

}  // namespace QuonCore::Audio
