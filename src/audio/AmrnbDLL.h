#pragma once
#include <array>
#include <cstdint>

namespace QuonCore::Audio {

// The AMR-NB codec library's plain C entry points, opened on first use (the init calls
// give null when it cannot be loaded). Each state handle belongs to one thread at a time.
class AmrnbDLL {
 public:
  enum class Mode : int32_t {
    MR475 = 0,
    MR515 = 1,
    MR59 = 2,
    MR67 = 3,
    MR74 = 4,
    MR795 = 5,
    MR102 = 6,
    MR122 = 7,
    MRDTX = 8,
    N_MODES = 9,
  };
  // "#!AMR\n", the magic of a single-channel AMR-NB file.
  static constexpr std::array<uint8_t, 6> Header = {0x23, 0x21, 0x41, 0x4D, 0x52, 0x0A};
  static constexpr int32_t FRAME_SAMPLES = 160;
  static constexpr int32_t SAMPLE_RATE = 8000;  // the only rate of AMR-NB

  static void* Encoder_Interface_init(int32_t dtx);
  // 160 samples in; returns the bytes written to `out` (at most 32 for MR122).
  static int32_t Encoder_Interface_Encode(void* state, Mode mode, const int16_t* speech, uint8_t* out,
                                          int32_t forceSpeech);
  static void Encoder_Interface_exit(void* state);

  static void* Decoder_Interface_init();
  // One frame (header byte and payload) in; 160 samples out. `in` must hold at least 32 bytes.
  static void Decoder_Interface_Decode(void* state, const uint8_t* in, int16_t* out, int32_t bfi);
  static void Decoder_Interface_exit(void* state);
};

}  // namespace QuonCore::Audio
