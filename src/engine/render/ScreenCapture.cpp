#include "ScreenCapture.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/core/WorkerPool.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUON_CAPTURE_SSSE3 1
#endif

namespace Engine {
namespace {
ScreenCapture::FrameSource s_source;
}

void ScreenCapture::SetFrameSource(FrameSource source) { s_source = std::move(source); }

bool ScreenCapture::CaptureScreenshot(const std::string& filename) {
  if (filename.empty()) return false;
  std::filesystem::path path(filename);
  if (path.is_relative()) path = std::filesystem::path(Application::persistentDataPath()) / path;
  const int width = std::max(1, Screen::width()), height = std::max(1, Screen::height());
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  if (s_source) {
    s_source(width, height, rgba);
    rgba.resize(static_cast<size_t>(width) * height * 4, 0);
  } else {
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    Log::Warning("ScreenCapture: no renderer is attached; " + path.string() + " holds a cleared " +
                 std::to_string(width) + "x" + std::to_string(height) + " frame");
  }
  std::string error;
  if (!WritePng(path.string(), width, height, rgba, &error)) {
    Log::Error("ScreenCapture: cannot write " + path.string() + ": " + error);
    return false;
  }
  return true;
}

namespace {

// Rows [begin, end) of the frame "up"-filtered (the PNG filter 2: each byte minus the
// one above it, the row above the frame being zeros), `channels` bytes a pixel, and
// deflated as one piece of a zlib stream: raw deflate ending on a byte boundary
// (a sync flush), or the stream's last block for the last piece. Each piece starts a
// fresh dictionary, so pieces compress independently and concatenate into one stream.
struct Piece {
  int begin = 0, end = 0;
  std::unique_ptr<uint8_t[]> deflated;
  size_t capacity = 0, size = 0;
  uLong adler = 1;
  uLong length = 0;
  bool ok = false;
};

template <int Channels>
void UpFilter(const uint8_t* src, const uint8_t* up, int width, uint8_t* out) {
  if (!up) {
    for (int x = 0; x < width; ++x, src += 4, out += Channels) std::memcpy(out, src, Channels);
    return;
  }
  for (int x = 0; x < width; ++x, src += 4, up += 4, out += Channels) {
    for (int c = 0; c < Channels; ++c) out[c] = static_cast<uint8_t>(src[c] - up[c]);
  }
}

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(adler32(adler, data, static_cast<uInt>(size)));
}

#if defined(QUON_CAPTURE_SSSE3)
// The filter and the checksum take as long as deflating an opaque frame's mostly
// repeated rows; where the processor has SSSE3 (decided at run time: the build targets
// plain x86-64) both run 16 bytes at a time. Same bytes as the portable code.
#define QUON_SSSE3 __attribute__((target("ssse3")))

// Up filter of RGBA into RGB, four pixels a step. Each 16-byte store writes 4 bytes
// past the 12 it fills; those belong to the next step, or to the next row's filter-type
// byte written after this row (and the batch has room behind its last row).
QUON_SSSE3 void UpFilterRgbSsse3(const uint8_t* src, const uint8_t* up, int width, uint8_t* out) {
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int x = 0;
  for (; x + 4 <= width; x += 4, src += 16, out += 12) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    if (up) {
      v = _mm_sub_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(up)));
      up += 16;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, pack));
  }
  UpFilter<3>(src, up, width - x, out);
}

// Adler-32 32 bytes a step: byte sums by _mm_sad_epu8, position-weighted sums by
// _mm_maddubs_epi16, reduced modulo 65521 every 5536 bytes (the longest run whose
// sums cannot overflow 32 bits, rounded down to whole steps).
QUON_SSSE3 uint32_t Adler32Ssse3(uint32_t adler, const uint8_t* data, size_t size) {
  constexpr uint32_t kBase = 65521;
  constexpr size_t kStepsPerReduction = 5552 / 32;
  uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  const __m128i weightsHigh = _mm_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17);
  const __m128i weightsLow = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1);
  size_t steps = size / 32;
  size -= steps * 32;
  while (steps > 0) {
    const size_t n = std::min(steps, kStepsPerReduction);
    steps -= n;
    // Each step adds 32 times the running byte sum to s2: the sums before each step are
    // gathered in `before` and multiplied by 32 at the end.
    __m128i before = _mm_cvtsi32_si128(static_cast<int>(s1 * n));
    __m128i sum1 = zero, sum2 = _mm_cvtsi32_si128(static_cast<int>(s2));
    for (size_t i = 0; i < n; ++i, data += 32) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
      before = _mm_add_epi32(before, sum1);
      sum1 = _mm_add_epi32(sum1, _mm_add_epi32(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)));
      sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(_mm_maddubs_epi16(a, weightsHigh), ones));
      sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(_mm_maddubs_epi16(b, weightsLow), ones));
    }
    sum2 = _mm_add_epi32(sum2, _mm_slli_epi32(before, 5));
    auto total = [](__m128i v) {
      v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
      v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
      return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
    };
    s1 = (s1 + total(sum1)) % kBase;
    s2 = total(sum2) % kBase;
  }
  return Adler32(s2 << 16 | s1, data, size);
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

void FilterRow(const uint8_t* src, const uint8_t* up, int width, int channels, uint8_t* out) {
  if (channels == 4) return UpFilter<4>(src, up, width, out);
#if defined(QUON_CAPTURE_SSSE3)
  if (HasSsse3()) return UpFilterRgbSsse3(src, up, width, out);
#endif
  UpFilter<3>(src, up, width, out);
}

uint32_t Checksum(uint32_t adler, const uint8_t* data, size_t size) {
#if defined(QUON_CAPTURE_SSSE3)
  if (HasSsse3()) return Adler32Ssse3(adler, data, size);
#endif
  return Adler32(adler, data, size);
}

void DeflatePiece(const uint8_t* rgba, int width, int channels, bool last, Piece& piece) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  const size_t stride = static_cast<size_t>(width) * channels + 1;
  piece.length = static_cast<uLong>(stride) * (piece.end - piece.begin);
  // Left uninitialised: screens deflate to a small part of the bound, and only the
  // pages written are touched.
  piece.capacity = deflateBound(&z, piece.length) + 64;
  piece.deflated.reset(new uint8_t[piece.capacity]);
  z.next_out = piece.deflated.get();
  z.avail_out = static_cast<uInt>(piece.capacity);
  // Rows are filtered a batch at a time to keep the calls into zlib few.
  const int batchRows = std::max(1, static_cast<int>(32768 / stride));
  std::vector<uint8_t> batch(stride * static_cast<size_t>(batchRows) + 16);
  bool ok = true;
  for (int y = piece.begin; y < piece.end && ok;) {
    const int rows = std::min(batchRows, piece.end - y);
    for (int r = 0; r < rows; ++r, ++y) {
      const uint8_t* src = rgba + static_cast<size_t>(y) * width * 4;
      const uint8_t* up = y > 0 ? src - static_cast<size_t>(width) * 4 : nullptr;
      uint8_t* out = &batch[static_cast<size_t>(r) * stride];
      out[0] = 2;
      FilterRow(src, up, width, channels, out + 1);
    }
    const auto size = static_cast<uInt>(stride * static_cast<size_t>(rows));
    piece.adler = Checksum(static_cast<uint32_t>(piece.adler), batch.data(), size);
    z.next_in = batch.data();
    z.avail_in = size;
    const int flush = y < piece.end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
    const int rc = deflate(&z, flush);
    ok = flush == Z_FINISH ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0;
  }
  piece.size = piece.capacity - z.avail_out;
  piece.ok = ok;
  deflateEnd(&z);
}

void PutBig32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void PutChunk(std::string& out, const char type[4], const uint8_t* data, size_t size) {
  PutBig32(out, static_cast<uint32_t>(size));
  const size_t at = out.size();
  out.append(type, 4);
  out.append(reinterpret_cast<const char*>(data), size);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + at), static_cast<uInt>(size + 4));
  PutBig32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool ScreenCapture::WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                             std::string* error) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
    if (error) *error = "the frame holds fewer pixels than its size";
    return false;
  }
  // A frame is opaque: then its alpha is left out, a quarter less to compress.
  uint8_t alphas = 255;  // all alphas and-ed: a loop without an exit vectorises
  for (size_t i = 3; i < static_cast<size_t>(width) * height * 4; i += 4) alphas &= rgba[i];
  const bool opaque = alphas == 255;
  const int channels = opaque ? 3 : 4;
  // Deflate is nearly all of the cost: strips of rows deflate side by side on the
  // worker pool, and this thread takes any strip no worker has started, so a busy pool
  // only makes the capture slower, never stuck.
  WorkerPool& pool = WorkerPool::Shared();
  const int pieces = std::clamp(height / 64, 1, static_cast<int>(std::min(8u, pool.threadCount() + 1)));
  std::vector<Piece> strips(static_cast<size_t>(pieces));
  for (int i = 0; i < pieces; ++i) {
    strips[static_cast<size_t>(i)].begin = static_cast<int>(static_cast<int64_t>(height) * i / pieces);
    strips[static_cast<size_t>(i)].end = static_cast<int>(static_cast<int64_t>(height) * (i + 1) / pieces);
  }
  struct Shared {
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable done;
    int finished = 0;
  };
  auto shared = std::make_shared<Shared>();
  const uint8_t* pixels = rgba.data();
  // Claims and deflates strips until none is left.
  auto work = [shared, pixels, width, channels, pieces, &strips] {
    for (int i; (i = shared->next.fetch_add(1)) < pieces;) {
      DeflatePiece(pixels, width, channels, i + 1 == pieces, strips[static_cast<size_t>(i)]);
      std::lock_guard lock(shared->mutex);
      if (++shared->finished == pieces) shared->done.notify_all();
    }
  };
  for (int i = 1; i < pieces; ++i) pool.Post(work);
  work();
  {
    std::unique_lock lock(shared->mutex);
    shared->done.wait(lock, [&] { return shared->finished == pieces; });
  }
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  PutBig32(header, static_cast<uint32_t>(width));
  PutBig32(header, static_cast<uint32_t>(height));
  header += std::string{8, static_cast<char>(opaque ? 2 : 6), 0, 0, 0};  // 8-bit RGB or RGBA, no interlace
  PutChunk(png, "IHDR", reinterpret_cast<const uint8_t*>(header.data()), header.size());
  std::vector<uint8_t> data{0x78, 0x01};  // zlib, 32 KB window, fastest level
  uLong adler = 1;
  for (const Piece& piece : strips) {
    if (!piece.ok) {
      if (error) *error = "cannot compress the frame";
      return false;
    }
    data.insert(data.end(), piece.deflated.get(), piece.deflated.get() + piece.size);
    adler = adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.length));
  }
  for (int shift = 24; shift >= 0; shift -= 8) data.push_back(static_cast<uint8_t>((adler >> shift) & 0xFF));
  PutChunk(png, "IDAT", data.data(), data.size());
  PutChunk(png, "IEND", nullptr, 0);
  // An existing file is removed rather than truncated: ext4 writes out the data of a
  // file truncated and written again when it is closed, which takes milliseconds. Only
  // a plain file: a link, a device or anything else is opened as before.
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) ::unlink(path.c_str());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    if (error) *error = std::string("cannot open the file: ") + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  const int savedErrno = errno;
  if (std::fclose(file) != 0 || !written) {
    if (error) *error = std::string("cannot write the file: ") + std::strerror(written ? errno : savedErrno);
    return false;
  }
  return true;
}

}  // namespace Engine
