/*
 * Parses a microphone description and produces its samples by absolute frame index. Parse or a
 * factory fixes the kind, and Fill turns that kind into sound. A sample depends on its frame
 * number and the rate, not on earlier calls, so a recording can be filled in blocks of varying
 * size without seams. Fill keeps one resampled copy of a WAV signal per rate.
 */
#include "MicrophoneSignal.h"

#include <cmath>
#include <numbers>

#include "Resampler.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AudioClip.h"

namespace Engine {

std::optional<MicrophoneSignal> MicrophoneSignal::Parse(const std::string& text, std::string* error) {
  auto fail = [error](std::string why) -> std::optional<MicrophoneSignal> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (text.empty()) return Silence();
  if (text == "none") return MicrophoneSignal(Kind::None);
  if (text.rfind("tone:", 0) == 0) {
    char* end = nullptr;
    const std::string value = text.substr(5);
    const double hz = std::strtod(value.c_str(), &end);
    // Text after the number, as in "440x", is refused. The negated range test also catches "nan",
    // which strtod accepts and which fails both comparisons.
    if (value.empty() || *end != '\0' || !(hz > 0 && hz < 1e6)) return fail("bad tone frequency in " + text);
    return Tone(hz);
  }
  if (text.rfind("wav:", 0) == 0) {
    const std::string path = text.substr(4);
    std::string why;
    const auto bytes = ReadWholeFile(path, &why);
    if (!bytes) {
      if (error) *error = "microphone file " + path + ": " + why;
      return Silence();
    }
    // Set beforehand because a file can parse and still hold zero frames.
    why = "no samples";
    const auto wav = ReadWav(*bytes, &why);
    if (!wav || wav->frames == 0) {
      if (error) *error = "microphone file " + path + ": " + why;
      return Silence();
    }
    std::vector<float> mono(static_cast<size_t>(wav->frames));
    for (size_t f = 0; f < mono.size(); ++f) {
      float sum = 0;
      for (int32_t c = 0; c < wav->channels; ++c)
        sum += wav->samples[f * static_cast<size_t>(wav->channels) + static_cast<size_t>(c)];
      // The average keeps the level in range: 1.0 and 0.5 give 0.75.
      mono[f] = sum / static_cast<float>(wav->channels);
    }
    return FromSamples(std::move(mono), wav->sampleRate);
  }
  return fail("unknown microphone " + text + " (expected tone:HZ, wav:PATH or none)");
}

MicrophoneSignal MicrophoneSignal::Tone(double hertz, float amplitude) {
  MicrophoneSignal s(Kind::Tone);
  s.hertz_ = hertz;
  s.amplitude_ = amplitude;
  return s;
}

MicrophoneSignal MicrophoneSignal::FromSamples(std::vector<float> mono, int32_t sampleRate) {
  // Without samples there is nothing to repeat, and without a positive rate nothing to resample
  // from.
  if (mono.empty() || sampleRate <= 0) return Silence();
  MicrophoneSignal s(Kind::Wav);
  s.samples_ = std::move(mono);
  s.sampleRate_ = sampleRate;
  return s;
}

void MicrophoneSignal::Fill(int64_t start, std::span<float> out, int32_t rate) {
  switch (kind_) {
    case Kind::None:
    case Kind::Silence: std::fill(out.begin(), out.end(), 0.0f); return;
    case Kind::Tone:
      for (size_t i = 0; i < out.size(); ++i) {
        // The phase from the frame index, reduced per period, keeps long recordings exact.
        const double cycles = hertz_ * static_cast<double>(start + static_cast<int64_t>(i)) / rate;
        // At 440 Hz and a rate of 48000, frame 48030 is at 440.275 cycles, and the sine sees only
        // 0.275.
        out[i] = amplitude_ * static_cast<float>(std::sin(2 * std::numbers::pi * (cycles - std::floor(cycles))));
      }
      return;
    case Kind::Wav: {
      // Resampling works through the whole signal, so it is done once per rate and not for each
      // block.
      auto it = resampled_.find(rate);
      if (it == resampled_.end()) it = resampled_.emplace(rate, Resample(samples_, sampleRate_, rate)).first;
      const std::vector<float>& data = it->second;
      // A tiny signal can resample to nothing: one sample from 48000 to 8000 Hz gives none. The
      // modulo below would then divide by zero.
      if (data.empty()) {
        std::fill(out.begin(), out.end(), 0.0f);
        return;
      }
      const auto n = static_cast<int64_t>(data.size());
      for (size_t i = 0; i < out.size(); ++i) out[i] = data[static_cast<size_t>((start + static_cast<int64_t>(i)) % n)];
      return;
    }
  }
}

}  // namespace Engine
