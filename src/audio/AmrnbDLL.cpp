/*
 * Forwards each static method to the codec library's C function of the same name. The leading ::
 * is what reaches the library: without it the name would resolve to the method itself and recurse.
 */
#include "AmrnbDLL.h"

extern "C" {
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}

namespace QuonCore::Audio {

void* AmrnbDLL::Encoder_Interface_init(int32_t dtx) { return ::Encoder_Interface_init(dtx); }

int32_t AmrnbDLL::Encoder_Interface_Encode(void* state, Mode mode, const int16_t* speech, uint8_t* out,
                                           int32_t forceSpeech) {
  // The cast keeps the number, so Mode must match the library's own enum value for value; MR122
  // goes through as 7.
  return ::Encoder_Interface_Encode(state, static_cast<::Mode>(mode), speech, out, forceSpeech);
}

void AmrnbDLL::Encoder_Interface_exit(void* state) { ::Encoder_Interface_exit(state); }

void* AmrnbDLL::Decoder_Interface_init() { return ::Decoder_Interface_init(); }

void AmrnbDLL::Decoder_Interface_Decode(void* state, const uint8_t* in, int16_t* out, int32_t bfi) {
  ::Decoder_Interface_Decode(state, in, out, bfi);
}

void AmrnbDLL::Decoder_Interface_exit(void* state) { ::Decoder_Interface_exit(state); }

}  // namespace QuonCore::Audio
