#include "PixelBlend.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUON_PIXELBLEND_AVX2 1
#endif

namespace Engine {
namespace {

// Built from bytes through memcpy, so the memory order is R, G, B, A on either endianness.
inline uint32_t Pack(unsigned r, unsigned g, unsigned b, unsigned a) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                            static_cast<uint8_t>(a)};
  uint32_t p;
  std::memcpy(&p, bytes, 4);
  return p;
}

// One pixel of (r, g, b) at alpha `a` over an opaque frame pixel.
inline void Over(uint8_t* d, unsigned r, unsigned g, unsigned b, unsigned a) {
  if (a == 0) return;
  const unsigned ia = 255 - a;
  d[0] = static_cast<uint8_t>(PixelBlend::Div255(r * a + d[0] * ia));
  d[1] = static_cast<uint8_t>(PixelBlend::Div255(g * a + d[1] * ia));
  d[2] = static_cast<uint8_t>(PixelBlend::Div255(b * a + d[2] * ia));
  d[3] = 255;
}

#if defined(__SSE2__)
// x / 255 rounded, per 16-bit lane holding x + 128 (at most 65153).
inline __m128i Div255Biased(__m128i x) { return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8); }
#endif

#if defined(QUON_PIXELBLEND_AVX2)
// The texel blend eight pixels at a time where the processor has AVX2 (decided at run
// time: the build targets plain x86-64). The same integer arithmetic as the SSE2 loop,
// so the same bytes. Returns how many pixels it drew (a multiple of 8).
#define QUON_AVX2 __attribute__((target("avx2")))

QUON_AVX2 inline __m256i Div255Biased8(__m256i x) {
  return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

// Four pixels in 16-bit lanes (texel t, frame d): t * a + d * (255 - a), over 255.
QUON_AVX2 inline __m256i Blend8Lanes(__m256i t, __m256i d, bool plain, __m256i tints) {
  const __m256i bias = _mm256_set1_epi16(128);
  if (!plain) t = Div255Biased8(_mm256_add_epi16(_mm256_mullo_epi16(t, tints), bias));
  const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(t, 0xFF), 0xFF);
  t = _mm256_or_si256(t, _mm256_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255));
  const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  return Div255Biased8(
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(t, a), _mm256_mullo_epi16(d, inverse)), bias));
}

QUON_AVX2 int TexelsAvx2(uint8_t* dst, int count, const uint8_t* row, const int* columns, const uint8_t tint[4],
                         bool plain) {
  const __m256i zero = _mm256_setzero_si256(), opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i tints = _mm256_setr_epi16(tint[0], tint[1], tint[2], tint[3], tint[0], tint[1], tint[2], tint[3],
                                          tint[0], tint[1], tint[2], tint[3], tint[0], tint[1], tint[2], tint[3]);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    // Eight plain loads: a gather instruction was no faster.
    int32_t t[8];
    for (int k = 0; k < 8; ++k) std::memcpy(&t[k], row + static_cast<size_t>(columns[i + k]) * 4, 4);
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
    auto* p = reinterpret_cast<__m256i*>(dst + static_cast<size_t>(i) * 4);
    if (plain) {
      const __m256i alpha = _mm256_and_si256(s, opaque);
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, opaque)) == -1) {
        _mm256_storeu_si256(p, s);
        continue;
      }
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, zero)) == -1) continue;
    }
    // Unpacking works within 128-bit halves and packing undoes it the same way.
    const __m256i d = _mm256_loadu_si256(p);
    const __m256i lo = Blend8Lanes(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), plain, tints);
    const __m256i hi = Blend8Lanes(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), plain, tints);
    _mm256_storeu_si256(p, _mm256_packus_epi16(lo, hi));
  }
  return i;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

void PixelBlend::Fill(uint8_t* dst, int count, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (count <= 0 || a == 0) return;
  if (a == 255) {
    const uint32_t p = Pack(r, g, b, 255);
    for (int i = 0; i < count; ++i) std::memcpy(dst + static_cast<size_t>(i) * 4, &p, 4);
    return;
  }
  int i = 0;
#if defined(__SSE2__)
  // Alpha blends as 255 over 255: it stays 255.
  const unsigned ia = 255u - a;
  // The source term c * a plus the rounding bias is the same for the whole run. It can pass 32767;
  // the cast keeps the 16 bits, and the later steps treat them as unsigned.
  const auto lane = [a](unsigned c) { return static_cast<short>(c * a + 128); };
  const __m128i src = _mm_setr_epi16(lane(r), lane(g), lane(b), lane(255), lane(r), lane(g), lane(b), lane(255));
  const __m128i inverse = _mm_set1_epi16(static_cast<short>(ia)), zero = _mm_setzero_si128();
  for (; i + 4 <= count; i += 4) {
    auto* p = reinterpret_cast<__m128i*>(dst + static_cast<size_t>(i) * 4);
    const __m128i d = _mm_loadu_si128(p);
    // Per lane d * (255 - a) + c * a + 128 is at most 65153, so nothing wraps. For c = 200, a =
    // 128, d = 100: 12700 + 25600 + 128 = 38428, which divides to 150.
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), inverse), src);
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), inverse), src);
    _mm_storeu_si128(p, _mm_packus_epi16(Div255Biased(lo), Div255Biased(hi)));
  }
#endif
  for (; i < count; ++i) Over(dst + static_cast<size_t>(i) * 4, r, g, b, a);
}

void PixelBlend::Texels(uint8_t* dst, int count, const uint8_t* row, const int* columns, const uint8_t tint[4]) {
  const bool plain = tint[0] == 255 && tint[1] == 255 && tint[2] == 255 && tint[3] == 255;
  int i = 0;
#if defined(QUON_PIXELBLEND_AVX2)
  if (count >= 8 && HasAvx2()) i = TexelsAvx2(dst, count, row, columns, tint, plain);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i ones = _mm_set1_epi16(255), bias = _mm_set1_epi16(128);
  const __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255);
  const __m128i tints = _mm_setr_epi16(tint[0], tint[1], tint[2], tint[3], tint[0], tint[1], tint[2], tint[3]);
  // Two pixels in 16-bit lanes (texel t, frame d) blended: t * a + d * (255 - a).
  const auto blend = [&](__m128i t, __m128i d) {
    if (!plain) t = Div255Biased(_mm_add_epi16(_mm_mullo_epi16(t, tints), bias));
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(t, 0xFF), 0xFF);
    t = _mm_or_si128(t, alphaLanes);  // the frame's alpha stays 255
    const __m128i x =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(t, a), _mm_mullo_epi16(d, _mm_sub_epi16(ones, a))), bias);
    return Div255Biased(x);
  };
  for (; i + 4 <= count; i += 4) {
    const auto texel = [&](int k) {
      int32_t t;
      std::memcpy(&t, row + static_cast<size_t>(columns[i + k]) * 4, 4);
      return t;
    };
    const __m128i s = _mm_setr_epi32(texel(0), texel(1), texel(2), texel(3));
    auto* p = reinterpret_cast<__m128i*>(dst + static_cast<size_t>(i) * 4);
    if (plain) {
      // Runs of opaque or clear texels (most of a picture) need no arithmetic.
      const int alpha = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, opaque), opaque));
      if (alpha == 0xFFFF) {
        _mm_storeu_si128(p, s);
        continue;
      }
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, opaque), zero)) == 0xFFFF) continue;
    }
    const __m128i d = _mm_loadu_si128(p);
    const __m128i lo = blend(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = blend(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(p, _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < count; ++i) {
    const uint8_t* s = row + static_cast<size_t>(columns[i]) * 4;
    if (plain) {
      Over(dst + static_cast<size_t>(i) * 4, s[0], s[1], s[2], s[3]);
    } else {
      Over(dst + static_cast<size_t>(i) * 4, Div255(s[0] * tint[0]), Div255(s[1] * tint[1]), Div255(s[2] * tint[2]),
           Div255(s[3] * tint[3]));
    }
  }
}

}  // namespace Engine
