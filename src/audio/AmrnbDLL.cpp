/*
 * Forwards the AMR-NB calls to functions bound at run time from the opencore-amrnb library. The
 * first init call makes the one Amrnb object, which binds all six functions. The init calls test
 * that this worked; the others use their pointers unchecked, so they must be given a state from a
 * successful init.
 */
#include "AmrnbDLL.h"

extern "C" {
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}

#include "engine/core/SharedLibrary.h"

namespace QuonCore::Audio {
namespace {
// Opened with the first encoder or decoder, not at program start: most runs never use
// the voice codec.
struct Amrnb {
  // decltype takes each signature from the library's own header without evaluating the name, so
  // these lines create no link-time need for the library.
  decltype(&::Encoder_Interface_init) encoderInit = nullptr;
  decltype(&::Encoder_Interface_Encode) encode = nullptr;
  decltype(&::Encoder_Interface_exit) encoderExit = nullptr;
  decltype(&::Decoder_Interface_init) decoderInit = nullptr;
  decltype(&::Decoder_Interface_Decode) decode = nullptr;
  decltype(&::Decoder_Interface_exit) decoderExit = nullptr;
  Engine::SharedLibrary library{"libopencore-amrnb.so.0"};
  Amrnb() {
    library.Bind(encoderInit, "Encoder_Interface_init");
    library.Bind(encode, "Encoder_Interface_Encode");
    library.Bind(encoderExit, "Encoder_Interface_exit");
    library.Bind(decoderInit, "Decoder_Interface_init");
    library.Bind(decode, "Decoder_Interface_Decode");
    library.Bind(decoderExit, "Decoder_Interface_exit");
  }
  bool usable() const { return library.failure().empty(); }
};
const Amrnb& A() {
  // C++ initialises a local static once, even when several worker threads arrive here together.
  static const Amrnb amrnb;
  return amrnb;
}
}  // namespace

// Without the library no state is made; every other call needs one.
void* AmrnbDLL::Encoder_Interface_init(int32_t dtx) { return A().usable() ? A().encoderInit(dtx) : nullptr; }

int32_t AmrnbDLL::Encoder_Interface_Encode(void* state, Mode mode, const int16_t* speech, uint8_t* out,
                                           int32_t forceSpeech) {
  // The mode is converted by number, so both enums must keep the same numbering (MR122 is 7).
  return A().encode(state, static_cast<::Mode>(mode), speech, out, forceSpeech);
}

void AmrnbDLL::Encoder_Interface_exit(void* state) { A().encoderExit(state); }

void* AmrnbDLL::Decoder_Interface_init() { return A().usable() ? A().decoderInit() : nullptr; }

void AmrnbDLL::Decoder_Interface_Decode(void* state, const uint8_t* in, int16_t* out, int32_t bfi) {
  A().decode(state, in, out, bfi);
}

void AmrnbDLL::Decoder_Interface_exit(void* state) { A().decoderExit(state); }

}  // namespace QuonCore::Audio
