/*
 * Turns elapsed clock time into mixed audio and microphone recordings. Update first captures the
 * microphone, then renders blocks until rendered_ reaches the frames due since startTicks_, and
 * passes each block to the outputs in turn. Both the mix and the recording compute what is due
 * from a start tick, not from the time between calls, so rounding does not build up. The
 * microphone queries run Capture themselves and are therefore current between updates. The
 * Microphone functions at the end forward to the system given to SetCurrent, with empty results
 * when there is none.
 */
#include "AudioSystem.h"

#include <algorithm>

#include "AlsaAudioOutput.h"
#include "AudioSource.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"

namespace Engine {
namespace {
constexpr int32_t kMaxRecordSeconds = 3600;
constexpr int32_t kMaxRate = 768000;
// A recording clip is allocated whole at its start: 128 MiB of samples at most (an hour
// at 8000 Hz, about 11 minutes at 48000 Hz).
constexpr int64_t kMaxRecordFrames = int64_t{1} << 25;

// Rounds down, so a frame counts only once its time has fully passed. One and a half seconds at
// 48000 Hz give 48000 + 24000 = 72000.
int64_t FramesAt(int64_t ticks, int32_t rate) {
  // Whole seconds first: ticks × rate alone would overflow after some days.
  const int64_t seconds = ticks / Clock::kTicksPerSecond;
  const int64_t rest = ticks % Clock::kTicksPerSecond;
  return seconds * rate + rest * rate / Clock::kTicksPerSecond;
}
// The ticks at which `frames` frames at `rate` are due (the inverse of FramesAt, rounded up).
int64_t TicksAt(int64_t frames, int32_t rate) {
  // Rounding down here could make FramesAt return one frame fewer than were already counted.
  const int64_t seconds = frames / rate;
  const int64_t rest = frames % rate;
  return seconds * Clock::kTicksPerSecond + (rest * Clock::kTicksPerSecond + rate - 1) / rate;
}
}  // namespace

// Figures out of range are clamped, not refused: 4 channels become 2 and 4000 Hz becomes 8000. A
// failing microphone, file or device is logged and construction goes on with the virtual output in
// place. block_ is sized from channels_, which must stay declared before it.
AudioSystem::AudioSystem(const AudioConfig& config)
    : sampleRate_(std::clamp(config.sampleRate, 8000, 192000)),
      channels_(std::clamp(config.channels, 1, 2)),
      startTicks_(Clock::NowTicks()),  // clock_ is none until SetClock
      block_(static_cast<size_t>(kBlockFrames * channels_)) {
  std::string error;
  auto signal = MicrophoneSignal::Parse(config.microphone, &error);
  // An unreadable WAV file gives both an error and a silent signal, so the two are checked
  // separately. Without a signal, the silence set at the declaration stays.
  if (!error.empty()) Log::Error("audio: " + error);
  if (signal) signal_ = std::move(*signal);
  outputs_.push_back(std::make_unique<VirtualAudioOutput>());
  if (!config.outputWavPath.empty()) {
    if (auto wav = WavFileOutput::Create(config.outputWavPath, channels_, sampleRate_, &error)) {
      outputs_.push_back(std::move(wav));
    } else {
      Log::Error("audio: " + error + "; the mix is not written");
    }
  }
  if (config.device == "alsa" || config.device.rfind("alsa:", 0) == 0) {
    // Both "alsa" and "alsa:" are at most 5 characters and open "default"; "alsa:hw:0" opens
    // "hw:0".
    const std::string name = config.device.size() > 5 ? config.device.substr(5) : "default";
    if (auto alsa = AlsaAudioOutput::Open(name, channels_, sampleRate_, &error)) {
      outputs_.push_back(std::move(alsa));
    } else {
      Log::Error("audio: " + error + "; nothing is played aloud");
    }
  } else if (!config.device.empty()) {
    Log::Error("audio: unknown device " + config.device + " (expected alsa or alsa:NAME); nothing is played aloud");
  }
}

AudioSystem::~AudioSystem() {
  // Sources and listeners are not owned, so one that outlives the system must not keep a pointer
  // to it.
  for (AudioSource* s : sources_) s->system_ = nullptr;
  for (AudioListener* l : listeners_) l->system_ = nullptr;
}

int32_t AudioSystem::listenerCount() const {
  return static_cast<int32_t>(std::count_if(listeners_.begin(), listeners_.end(), [](const AudioListener* l) {
    return l->hearing_ && l->isActiveAndEnabled();
  }));
}

namespace {
AudioSystem* g_current = nullptr;
}  // namespace

AudioSystem* AudioSystem::Current() { return g_current; }
void AudioSystem::SetCurrent(AudioSystem* system) { g_current = system; }

void AudioSystem::SetOutput(std::unique_ptr<IAudioOutput> output) {
  // Destroying the old outputs also closes a WAV file being written.
  outputs_.clear();
  outputs_.push_back(output ? std::move(output) : std::make_unique<VirtualAudioOutput>());
}

int64_t AudioSystem::Now() const { return clock_ ? clock_->NowTicks() : Clock::NowTicks(); }

void AudioSystem::SetClock(IClock* clock) {
  // What fell due on the old clock since the last Update is dropped, so a clock set
  // before the first frame makes the mix and the recordings follow the new one exactly.
  clock_ = clock;
  const int64_t now = Now();
  // Puts the origin back by the time already rendered, so the next Update carries on from
  // rendered_. With 48000 frames done at 48000 Hz, it lies one second before now.
  startTicks_ = now - TicksAt(rendered_, sampleRate_);
  if (recording_.active) recording_.startTicks = now - TicksAt(recording_.captured, recording_.frequency);
}

void AudioSystem::SetMicrophone(MicrophoneSignal signal) {
  // Ends a running recording without a last Capture, so no clip mixes two signals.
  recording_ = Recording();
  signal_ = std::move(signal);
}

void AudioSystem::Add(AudioSource* source) {
  // A source listed twice would be mixed twice and advance at double speed.
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void AudioSystem::Remove(AudioSource* source) { std::erase(sources_, source); }

void AudioSystem::Update() {
  Capture();
  const int64_t due = FramesAt(Now() - startTicks_, sampleRate_);
  while (rendered_ < due) {
    // block_ holds kBlockFrames frames at most, so 2500 due frames are rendered as 1024, 1024 and
    // 452.
    const auto frames = static_cast<int32_t>(std::min<int64_t>(kBlockFrames, due - rendered_));
    Render(block_.data(), frames);
    const std::span<const float> mixed(block_.data(), static_cast<size_t>(frames * channels_));
    for (auto& output : outputs_) output->Write(mixed);
  }
}

void AudioSystem::Render(float* out, int32_t frames) {
  std::fill_n(out, static_cast<size_t>(frames) * static_cast<size_t>(channels_), 0.0f);
  // Counted before the pause check, because Update loops until rendered_ reaches the due count.
  // While paused the block is silence, and the sources keep their positions.
  rendered_ += frames;
  if (listenerPause) return;
  const bool heard = listenerCount() > 0;
  // listenerVolume is a public field that can hold any value, so the range is enforced where it is
  // used.
  const float gain = std::clamp(listenerVolume, 0.0f, 1.0f);
  // A source may stop itself while mixing; the list itself changes only in hooks.
  for (AudioSource* s : sources_) {
    if (!s->isPlaying() || !s->isActiveAndEnabled()) continue;
    if (heard) {
      s->MixInto(out, frames, channels_, sampleRate_, gain);
    } else {
      s->Advance(frames, sampleRate_);
    }
  }
}

// --- microphone ---------------------------------------------------------------------

bool AudioSystem::IsDevice(const std::string& device) const {
  return signal_.kind() != MicrophoneSignal::Kind::None && (device.empty() || device == kMicrophoneName);
}

std::vector<std::string> AudioSystem::MicrophoneDevices() const {
  if (signal_.kind() == MicrophoneSignal::Kind::None) return {};
  return {kMicrophoneName};
}

std::shared_ptr<AudioClip> AudioSystem::MicrophoneStart(const std::string& device, bool loop, int32_t lengthSec,
                                                        int32_t frequency) {
  // A refused request returns before recording_ is touched, so a recording already running goes
  // on.
  if (!IsDevice(device) || lengthSec < 1 || lengthSec > kMaxRecordSeconds || frequency < 1 || frequency > kMaxRate) {
    return nullptr;
  }
  // 3600 s at 768000 Hz is 2764800000 frames, more than an int32_t holds. Past the limit check
  // below, the count fits one.
  const int64_t frames = int64_t{lengthSec} * frequency;
  if (frames > kMaxRecordFrames) return nullptr;
  auto clip = AudioClip::Create("Microphone", static_cast<int32_t>(frames), 1, frequency);
  if (!clip) return nullptr;
  // There is a single recording slot, so this drops the previous one. The signal starts again at
  // frame 0 from this moment.
  recording_ = Recording{clip, loop, frequency, Now(), 0, true};
  return clip;
}

void AudioSystem::MicrophoneEnd(const std::string& device) {
  if (!IsDevice(device) || !recording_.active) return;
  // Brings the clip up to this moment before the recording is let go.
  Capture();
  recording_ = Recording();
}

bool AudioSystem::MicrophoneIsRecording(const std::string& device) {
  if (!IsDevice(device)) return false;
  // The clip may have filled up since the last Update, and Capture then clears the active flag.
  Capture();
  return recording_.active;
}

int32_t AudioSystem::MicrophoneGetPosition(const std::string& device) {
  // This call also runs Capture, so the clip and the count below are current. A looping clip of
  // 1000 frames with 2500 captured is at 500.
  if (!MicrophoneIsRecording(device)) return 0;
  const int32_t length = recording_.clip->samples();
  return static_cast<int32_t>(recording_.loop ? recording_.captured % length : recording_.captured);
}

void AudioSystem::Capture() {
  Recording& r = recording_;
  if (!r.active) return;
  // Nobody can hear a destroyed clip any more, so the recording ends here.
  if (r.clip->destroyed()) {
    r = Recording();
    return;
  }
  const int32_t length = r.clip->samples();
  int64_t due = FramesAt(Now() - r.startTicks, r.frequency);
  if (!r.loop) due = std::min<int64_t>(due, length);
  // After a long stall a looping clip only needs its last lap.
  if (r.loop && due - r.captured > length) r.captured = due - length;
  while (r.captured < due) {
    const int32_t at = static_cast<int32_t>(r.captured % length);
    // Stops at the clip's end as well as at 4096 frames. With a looping clip of 1000 frames,
    // captured at 4300 and due at 5300, it writes 700 frames at offset 300, then 300 at offset 0.
    const auto n = static_cast<int32_t>(std::min<int64_t>({due - r.captured, length - at, 4096}));
    captureBuffer_.resize(static_cast<size_t>(n));
    // Takes the running count, not the clip offset, so the signal continues across a wrap.
    signal_.Fill(r.captured, captureBuffer_, r.frequency);
    r.clip->SetData(captureBuffer_, at);
    r.captured += n;
  }
  // Gives up the system's share of the full clip; the caller's pointer keeps it alive.
  if (!r.loop && r.captured >= length) r = Recording();
}

// --- facade -------------------------------------------------------------------------

std::vector<std::string> Microphone::devices() {
  AudioSystem* a = AudioSystem::Current();
  return a ? a->MicrophoneDevices() : std::vector<std::string>();
}
std::shared_ptr<AudioClip> Microphone::Start(const std::string& deviceName, bool loop, int32_t lengthSec,
                                             int32_t frequency) {
  AudioSystem* a = AudioSystem::Current();
  return a ? a->MicrophoneStart(deviceName, loop, lengthSec, frequency) : nullptr;
}
void Microphone::End(const std::string& deviceName) {
  if (AudioSystem* a = AudioSystem::Current()) a->MicrophoneEnd(deviceName);
}
bool Microphone::IsRecording(const std::string& deviceName) {
  AudioSystem* a = AudioSystem::Current();
  return a && a->MicrophoneIsRecording(deviceName);
}
int32_t Microphone::GetPosition(const std::string& deviceName) {
  AudioSystem* a = AudioSystem::Current();
  return a ? a->MicrophoneGetPosition(deviceName) : 0;
}

}  // namespace Engine
