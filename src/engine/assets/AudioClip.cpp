/*
 * Holds interleaved float samples in memory and converts them from and to WAV bytes. A clip is
 * created silent at a fixed size, and SetData and GetData then copy within that size, turning
 * frame offsets into positions in the interleaved array. ReadWav works in two passes: it walks the
 * chunks to find the format and the sample bytes, then checks the format and decodes everything to
 * float. WriteWav16 goes the other way and always emits 16-bit PCM. Both share only the limits
 * below with the clip.
 */
#include "AudioClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ByteIO.h"

namespace Engine {

namespace {
constexpr int32_t kMaxFrames = 1 << 28;
constexpr int32_t kMaxChannels = 16;
constexpr int32_t kMaxRate = 768000;

std::nullopt_t Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return std::nullopt;
}
}  // namespace

AudioClip::AudioClip(std::string name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream)
    : Asset(std::move(name)),
      samples_(lengthSamples),
      channels_(channels),
      frequency_(frequency),
      stream_(stream),
      data_(static_cast<size_t>(lengthSamples) * static_cast<size_t>(channels)) {}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int32_t lengthSamples, int32_t channels,
                                             int32_t frequency, bool stream) {
  // The constructor checks nothing itself, and a negative length cast to size_t there would ask
  // for an enormous buffer, so the figures must be refused here first.
  if (lengthSamples < 0 || lengthSamples > kMaxFrames || channels < 1 || channels > kMaxChannels || frequency < 1 ||
      frequency > kMaxRate) {
    return nullptr;
  }
  return std::make_shared<AudioClip>(std::move(name), lengthSamples, channels, frequency, stream);
}

bool AudioClip::GetData(std::span<float> data, int32_t offsetSamples) const {
  if (destroyed() || offsetSamples < 0 || offsetSamples > samples_) return false;
  // Offsets count frames, while data_ counts single samples: frame 3 of a stereo clip starts at
  // index 6. An offset equal to samples_ is accepted and copies nothing.
  const size_t from = static_cast<size_t>(offsetSamples) * static_cast<size_t>(channels_);
  const size_t n = std::min(data.size(), data_.size() - from);
  std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(from), n, data.begin());
  return true;
}

bool AudioClip::SetData(std::span<const float> data, int32_t offsetSamples) {
  if (destroyed() || offsetSamples < 0 || offsetSamples > samples_) return false;
  const size_t from = static_cast<size_t>(offsetSamples) * static_cast<size_t>(channels_);
  // The offset check keeps `from` at or below data_.size(), so this subtraction can't wrap around.
  const size_t n = std::min(data.size(), data_.size() - from);
  std::copy_n(data.begin(), n, data_.begin() + static_cast<std::ptrdiff_t>(from));
  return true;
}

void AudioClip::ReleaseData() {
  // Swapping with an empty vector gives the memory back, which clear() would not do. samples_ goes
  // to zero with it so that the frame count still matches the buffer.
  std::vector<float>().swap(data_);
  samples_ = 0;
}

std::optional<WavData> ReadWav(std::span<const uint8_t> file, std::string* error) {
  ByteReader r(file);
  const std::string riff = r.String(4);
  const uint32_t riffSize = r.U32();
  const std::string wave = r.String(4);
  if (!r.ok() || riff != "RIFF" || wave != "WAVE") return Fail(error, "not a RIFF/WAVE file");
  // The RIFF length bounds the chunks; a file longer than it has trailing bytes we ignore.
  if (riffSize < 4 || riffSize - 4 > r.remaining()) return Fail(error, "RIFF length exceeds the file");
  // The RIFF length counts the four bytes of "WAVE" already read, hence the minus 4: a length of
  // 44 leaves 40 bytes of chunks.
  ByteReader chunks(r.Bytes(riffSize - 4));

  WavData out;
  uint16_t format = 0, blockAlign = 0;
  bool haveFmt = false;
  std::span<const uint8_t> data;
  bool haveData = false;
  // A chunk header takes 8 bytes, so a shorter tail ends the walk without an error. Chunks may
  // come in either order because decoding waits until the loop is over; if an id repeats, the last
  // one wins.
  while (chunks.remaining() >= 8) {
    const std::string id = chunks.String(4);
    const uint32_t size = chunks.U32();
    if (size > chunks.remaining()) return Fail(error, "chunk length exceeds the file");
    std::span<const uint8_t> body = chunks.Bytes(size);
    if (size % 2 == 1 && chunks.remaining() > 0) chunks.U8();  // chunks are padded to even lengths
    if (id == "fmt ") {
      if (size < 16) return Fail(error, "fmt chunk too short");
      ByteReader f(body);
      format = f.U16();
      out.channels = f.U16();
      // Capped so that a huge unsigned rate can't turn negative in the cast; the range check
      // further down then rejects it.
      out.sampleRate = static_cast<int32_t>(std::min<uint32_t>(f.U32(), 0x7fffffff));
      f.U32();  // byte rate, derived
      blockAlign = f.U16();
      out.bitsPerSample = f.U16();
      if (format == 0xFFFE) {  // extensible: the sub-format's first two bytes are the real tag
        if (size < 40) return Fail(error, "extensible fmt chunk too short");
        f.U16();  // extension size
        f.U16();  // valid bits
        f.U32();  // channel mask
        format = f.U16();
      }
      haveFmt = true;
    } else if (id == "data") {
      data = body;
      haveData = true;
    }
  }
  if (!haveFmt) return Fail(error, "no fmt chunk");
  if (!haveData) return Fail(error, "no data chunk");
  if (format != 1 && format != 3) return Fail(error, "unsupported sample format");
  out.isFloat = format == 3;
  const int32_t bits = out.bitsPerSample;
  const bool bitsOk = out.isFloat ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  if (!bitsOk) return Fail(error, "unsupported sample size");
  if (out.channels < 1 || out.channels > kMaxChannels) return Fail(error, "bad channel count");
  if (out.sampleRate < 1 || out.sampleRate > kMaxRate) return Fail(error, "bad sample rate");
  const uint32_t bytesPerSample = static_cast<uint32_t>(bits / 8);
  // This also guarantees that blockAlign is not zero before it is used as a divisor: the sample
  // size and channel count are both at least 1 by now.
  if (blockAlign != bytesPerSample * static_cast<uint32_t>(out.channels)) {
    return Fail(error, "block alignment does not match the sample layout");
  }
  // Whole frames only: 10 bytes of 16-bit stereo (4 bytes a frame) give 2 frames, and the last 2
  // bytes are dropped.
  const uint64_t frames = data.size() / blockAlign;
  if (frames > static_cast<uint64_t>(kMaxFrames)) return Fail(error, "too many samples");
  out.frames = static_cast<int32_t>(frames);
  const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(out.channels);
  out.samples.resize(count);
  const uint8_t* p = data.data();
  for (size_t i = 0; i < count; ++i, p += bytesPerSample) {
    float v = 0;
    if (out.isFloat && bits == 32) {
      std::memcpy(&v, p, 4);
    } else if (out.isFloat) {
      double d;
      std::memcpy(&d, p, 8);
      v = static_cast<float>(d);
    } else if (bits == 8) {
      // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -1 and 192 becomes 0.5.
      v = (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    } else {
      // Little-endian signed integer of 2, 3 or 4 bytes, placed in the top of 32 bits.
      uint32_t u = 0;
      // Filling from the top puts the sign bit in bit 31 for each width, so one divisor serves
      // them all. The 16-bit bytes 00 40 are shifted by 16 and 24, giving 0x40000000, which is 0.5
      // after the division.
      for (uint32_t b = 0; b < bytesPerSample; ++b) u |= static_cast<uint32_t>(p[b]) << (8 * (b + 4 - bytesPerSample));
      v = static_cast<float>(static_cast<int32_t>(u)) / 2147483648.0f;
    }
    out.samples[i] = std::isfinite(v) ? v : 0.0f;
  }
  return out;
}

std::vector<uint8_t> WriteWav16(std::span<const float> samples, int32_t channels, int32_t sampleRate) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  w.Text("RIFF");
  // The header is 44 bytes long and the RIFF length leaves out its first 8, so 2 samples (4 data
  // bytes) give 40.
  w.U32(36 + dataBytes);
  w.Text("WAVE");
  w.Text("fmt ");
  w.U32(16);
  w.U16(1);
  w.U16(static_cast<uint16_t>(channels));
  w.U32(static_cast<uint32_t>(sampleRate));
  w.U32(static_cast<uint32_t>(sampleRate * channels * 2));
  w.U16(static_cast<uint16_t>(channels * 2));
  w.U16(16);
  w.Text("data");
  w.U32(dataBytes);
  for (float s : samples) {
    // NaN and infinities become silence before the clamp. Scaling by 32767 keeps both ends within
    // int16_t: 1 gives 32767 and -1 gives -32767.
    const float c = std::clamp(std::isfinite(s) ? s : 0.0f, -1.0f, 1.0f);
    w.U16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0f))));
  }
  return out;
}

}  // namespace Engine
