/*
 * Plays interleaved float audio on an ALSA device, with the library loaded at run time. Open binds
 * the library on first use, opens and configures a non-blocking device, and hands the handle to
 * the new object, whose destructor closes it. Write converts to 16-bit and drops what the device
 * has no room for instead of waiting. Without QUON_HAVE_ALSA, Open always fails with a message.
 */
#include "AlsaAudioOutput.h"

#include <algorithm>
#include <cmath>
#include <string>

#ifdef QUON_HAVE_ALSA
#include <alsa/asoundlib.h>

#include "engine/core/SharedLibrary.h"
#endif

namespace Engine {

#ifdef QUON_HAVE_ALSA

namespace {
snd_pcm_t* Pcm(void* p) { return static_cast<snd_pcm_t*>(p); }
// The buffering asked of the device: 0.2 seconds, or 9600 frames at 48000 Hz.
constexpr unsigned kLatencyMicros = 200000;

// The library is opened when a device is first asked for: most runs use the null or
// capture outputs.
struct Alsa {
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_set_params) setParams = nullptr;
  decltype(&snd_pcm_close) close = nullptr;
  decltype(&snd_pcm_drop) drop = nullptr;
  decltype(&snd_pcm_writei) writei = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
  decltype(&snd_strerror) errorText = nullptr;
  // Member initialisers run before the constructor body, so the library is set up by the time Bind
  // is called.
  SharedLibrary library{"libasound.so.2"};
  Alsa() {
    library.Bind(open, "snd_pcm_open");
    library.Bind(setParams, "snd_pcm_set_params");
    library.Bind(close, "snd_pcm_close");
    library.Bind(drop, "snd_pcm_drop");
    library.Bind(writei, "snd_pcm_writei");
    library.Bind(recover, "snd_pcm_recover");
    library.Bind(errorText, "snd_strerror");
  }
};

// Loaded once, on the first call; a failed load is remembered and not tried again.
const Alsa& Library() {
  static const Alsa alsa;
  return alsa;
}
}  // namespace

bool AlsaAudioOutput::Available() { return true; }

std::unique_ptr<AlsaAudioOutput> AlsaAudioOutput::Open(const std::string& name, int32_t channels, int32_t sampleRate,
                                                       std::string* error) {
  const Alsa& alsa = Library();
  // Must come before any call through the function pointers, which may be unset when loading
  // failed.
  if (!alsa.library.failure().empty()) {
    if (error) *error = "ALSA device " + name + ": " + alsa.library.failure();
    return nullptr;
  }
  snd_pcm_t* pcm = nullptr;
  int rc = alsa.open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (rc >= 0) {
    rc = alsa.setParams(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(channels),
                        static_cast<unsigned>(sampleRate), 1, kLatencyMicros);
    // No object owns the handle yet, so it is closed here; rc keeps the setup error for the
    // message below.
    if (rc < 0) alsa.close(pcm);
  }
  if (rc < 0) {
    if (error) *error = "ALSA device " + name + ": " + alsa.errorText(rc);
    return nullptr;
  }
  return std::unique_ptr<AlsaAudioOutput>(new AlsaAudioOutput(pcm, channels));
}

AlsaAudioOutput::~AlsaAudioOutput() {
  // Drop stops playback at once and discards queued frames, so closing does not wait for them to
  // play.
  Library().drop(Pcm(pcm_));
  Library().close(Pcm(pcm_));
}

void AlsaAudioOutput::Write(std::span<const float> interleaved) {
  pcm16_.resize(interleaved.size());
  std::transform(interleaved.begin(), interleaved.end(), pcm16_.begin(), [](float s) {
    // NaN and infinities become silence, as lround has no usable result for them. 1.5 is clamped
    // to 1 and gives 32767; -1 gives -32767.
    const float c = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    return static_cast<int16_t>(std::lround(c * 32767.0f));
  });
  const auto frames = static_cast<snd_pcm_uframes_t>(interleaved.size() / static_cast<size_t>(channels_));
  snd_pcm_uframes_t done = 0;
  // writei may accept fewer frames than offered, so the loop continues from the first unwritten
  // one.
  while (done < frames) {
    const snd_pcm_sframes_t n =
        Library().writei(Pcm(pcm_), pcm16_.data() + done * static_cast<size_t>(channels_), frames - done);
    if (n == -EAGAIN) break;  // the device buffer is full: drop the rest of this block
    if (n < 0) {
      // Recover prepares the stream again after an underrun or a suspend, and the same frames are
      // retried. Other errors come back negative and end the block.
      if (Library().recover(Pcm(pcm_), static_cast<int>(n), 1) < 0) break;
      continue;
    }
    done += static_cast<snd_pcm_uframes_t>(n);
  }
  written_ += static_cast<int64_t>(done);
  // If 300 of 512 frames were accepted, 300 count as written and 212 as dropped.
  dropped_ += static_cast<int64_t>(frames - done);
}

#else

bool AlsaAudioOutput::Available() { return false; }

std::unique_ptr<AlsaAudioOutput> AlsaAudioOutput::Open(const std::string&, int32_t, int32_t, std::string* error) {
  if (error) *error = "this build has no ALSA support (install libasound2-dev and configure again)";
  return nullptr;
}

AlsaAudioOutput::~AlsaAudioOutput() = default;
void AlsaAudioOutput::Write(std::span<const float>) {}

#endif

}  // namespace Engine
