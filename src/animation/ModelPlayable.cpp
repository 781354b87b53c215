/*
 * Plays a model's animations by mixing one clip node per state into a single graph output. Play
 * and CrossFade go through Request, which loads the clip if needed, and Decide, which starts the
 * state or queues it by priority. Each frame PrepareFrame runs UpdateFrame: StepQueue starts a
 * waiting request if the current state yields, then UpdateStates advances times and weights, fires
 * events and sets the mixer weights. m_AnimInfos, m_AnimStates, m_Playables, m_Loading and the
 * mixer inputs share one index, so they must be resized together. SetAnimInfoSet needs the mixer
 * that OnPlayableCreate makes.
 */
#include "ModelPlayable.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "AnimManager.h"
#include "engine/animation/PlayableGraph.h"
#include "engine/assets/AnimationClip.h"
#include "engine/core/Log.h"
#include "engine/core/Prefetch.h"

namespace Game::Animation {

namespace {

// The engine's float comparison: relative, with the smallest positive float as floor.
bool Approximately(float a, float b) {
  // The floor lets 0 equal 0 under the strict comparison. Near 1 the tolerance is about 1e-6, but
  // against a target of 0 practically only 0 itself matches.
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 8 * FLT_TRUE_MIN);
}

float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

}  // namespace

void ModelPlayable::OnPlayableCreate(Engine::Playable playable) {
  m_Playable = playable;
  m_Graph = playable.GetGraph();
  m_Mixer = m_Graph->CreateMixerPlayable(0);
  playable.SetInputCount(1);
  playable.SetInputWeight(0, 1);
  m_Graph->Connect(m_Mixer, playable, 0);
}

void ModelPlayable::OnPlayableDestroy(Engine::Playable) { m_EventListener = nullptr; }

void ModelPlayable::PrepareFrame(Engine::Playable, const Engine::FrameData& info) { UpdateFrame(info.deltaTime); }

void ModelPlayable::Prefetch() const {
  Engine::PrefetchRange(m_AnimStates.data(), m_AnimStates.size() * sizeof(AnimState));
  if (!m_Playables.empty()) __builtin_prefetch(m_Playables.data());
  if (Valid(m_CurStateIndex)) __builtin_prefetch(&m_AnimInfos[static_cast<size_t>(m_CurStateIndex)].loop);
}

void ModelPlayable::UpdateFrame(float deltaTime) {
  if (bStop) return;
  // Runs before UpdateStates, so that a request granted now takes effect in the same frame.
  StepQueue();
  UpdateStates(deltaTime);
}

void ModelPlayable::SetAnimInfoSet(const AnimInfoSet& animInfoSet) {
  m_AnimInfos = animInfoSet.animations;
  const size_t n = m_AnimInfos.size();
  m_AnimStates.assign(n, AnimState());
  for (size_t i = 0; i < n; ++i) m_AnimStates[i].m_Index = static_cast<int>(i);
  for (auto& p : m_Playables) {
    if (p.IsValid()) p.Destroy();
  }
  m_Playables.assign(n, Engine::Playable());
  m_Loading.assign(n, false);
  m_Mapper.clear();
  for (size_t i = 0; i < n; ++i) {
    if (!m_Mapper.emplace(m_AnimInfos[i].name, static_cast<int>(i)).second) {
      Engine::Log::Error("ModelPlayable: the animation list names \"" + m_AnimInfos[i].name +
                         "\" twice; the first one is used");
    }
  }
  m_Queue.clear();
  m_Queue.reserve(8);
  m_CurStateIndex = -1;
  // With -1 here, a clip still loading for the former list finds no match in Decide and starts
  // nothing, as long as no new request sets the same index.
  m_ReadyIndex = -1;
  m_Mixer.SetInputCount(static_cast<int>(n));
}

int ModelPlayable::FindState(const std::string& name) const {
  if (name.empty()) return -1;
  auto it = m_Mapper.find(name);
  return it == m_Mapper.end() ? -1 : it->second;
}

bool ModelPlayable::Valid(int index) const { return index >= 0 && static_cast<size_t>(index) < m_AnimStates.size(); }

Engine::Playable ModelPlayable::playable(int index) const {
  return Valid(index) ? m_Playables[static_cast<size_t>(index)] : Engine::Playable();
}

void ModelPlayable::AddState(const std::string& name, const std::shared_ptr<Engine::AnimationClip>& clip) {
  if (!clip) return;
  int index = FindState(name);
  if (index < 0 || m_AnimStates[static_cast<size_t>(index)].m_Loaded) return;
  if (!m_Graph || !m_Graph->IsValid()) return;
  const AnimState& state = m_AnimStates[static_cast<size_t>(index)];
  Engine::Playable node = m_Graph->CreateClipPlayable(clip);
  if (!clip->isLooping || clip->wrapMode == Engine::WrapMode::Once) {
    node.SetDuration(m_AnimInfos[static_cast<size_t>(index)].length);
  }
  // The state may have been running for a while before its clip arrived, so the node joins at the
  // state's time. It stays paused until the caller plays it.
  node.SetTime(state.time);
  node.SetSpeed(state.speed);
  node.Pause();
  m_Graph->Connect(node, m_Mixer, index);
  m_Playables[static_cast<size_t>(index)] = node;
  m_AnimStates[static_cast<size_t>(index)].m_Loaded = true;
}

void ModelPlayable::RemoveState(const std::string& name) {
  int index = FindState(name);
  if (index < 0) return;
  Engine::Playable& node = m_Playables[static_cast<size_t>(index)];
  if (node.IsValid()) {
    m_Graph->Disconnect(m_Mixer, index);
    node.Destroy();
  }
  // If the state is still enabled, UpdateStates sees the invalid node and goes to LoadOnDemand
  // again.
  m_AnimStates[static_cast<size_t>(index)].m_Loaded = false;
}

bool ModelPlayable::IsStateExist(const std::string& name) const {
  int index = FindState(name);
  return index >= 0 && m_Playables[static_cast<size_t>(index)].IsValid();
}

// --- requests --------------------------------------------------------------

void ModelPlayable::EnableState(int index) {
  for (size_t i = 0; i < m_AnimStates.size(); ++i) {
    AnimState& s = m_AnimStates[i];
    if (static_cast<int>(i) == index) {
      s.Enable();
      s.ForceWeight(1);
    } else {
      s.Stop();
    }
  }
}

void ModelPlayable::ForcePlay(int index, float startTime) {
  if (!Valid(index)) return;
  EnableState(index);
  m_CurStateIndex = index;
  m_AnimStates[static_cast<size_t>(index)].time = startTime;
}

void ModelPlayable::ForcePlay(const std::string& name, float startTime) {
  int index = FindState(name);
  if (index < 0) return;
  // Without this, an older queued request could replace the forced state on the next frame. The
  // index overload leaves the queue to its callers.
  m_Queue.clear();
  ForcePlay(index, startTime);
}

void ModelPlayable::ForceCrossFade(int index, float startTime, float fadeTime) {
  if (!Valid(index)) return;
  // A negative fade time would drive the weights away from their targets.
  if (!(fadeTime > 0)) fadeTime = 0;
  for (size_t i = 0; i < m_AnimStates.size(); ++i) {
    AnimState& s = m_AnimStates[i];
    const float a = static_cast<int>(i) == index ? 1.0f : 0.0f;
    if (static_cast<int>(i) == index) {
      s.Enable();
      m_CurStateIndex = index;
      s.time = startTime;
    }
    if (!s.m_Enabled) continue;
    // Weight per second: a state at 0.5 fading to 0 in 0.25 s gets 2. Without a fade time the
    // speed is infinite, so MoveTowards lands on the target in the next step with a positive dt.
    const float b = fadeTime == 0 ? std::numeric_limits<float>::infinity() : std::fabs(s.m_Weight - a) / fadeTime;
    if (s.m_FadeWeight && Approximately(s.m_TargetWeight, a) && b < s.m_FadeSpeed) continue;  // a faster fade runs
    s.FadeWeight(a, b);
  }
}

void ModelPlayable::ForceCrossFade(const std::string& name, float startTime, float fadeTime) {
  int index = FindState(name);
  if (index < 0) return;
  m_Queue.clear();
  ForceCrossFade(index, startTime, fadeTime);
}

void ModelPlayable::ForceUpdate(const std::string& name, float time) {
  int index = FindState(name);
  if (index < 0) return;
  ForcePlay(name, time);
  // Must follow ForcePlay, whose Enable clears paused.
  m_AnimStates[static_cast<size_t>(index)].paused = true;
}

// Handles a request for the state that is already current. True means it was served here: a
// non-looping state past its forceLength jumps to the new time together with its node. False sends
// Request on to the usual path, where the equal priority puts it in the queue; with forceLength
// 0.5 and time 0.3 it waits there until 0.5.
bool ModelPlayable::TransferSameState(int index, float time) {
  if (index != m_CurStateIndex) return false;
  m_Queue.clear();
  AnimState& s = m_AnimStates[static_cast<size_t>(index)];
  // A state stopped by name is still the current one, but disabled.
  if (!s.m_Enabled) EnableState(index);
  const AnimInfo& info = m_AnimInfos[static_cast<size_t>(index)];
  if (info.loop || s.time < info.forceLength) return false;
  s.time = time;
  if (m_Playables[static_cast<size_t>(index)].IsValid()) m_Playables[static_cast<size_t>(index)].SetTime(time);
  return true;
}

void ModelPlayable::Request(int index, float startTime, float fadeTime, bool crossFade) {
  if (!Valid(index) || TransferSameState(index, startTime)) return;
  // The latest request wins. If A is still loading when B is requested, m_ReadyIndex becomes B,
  // and Decide ignores A when its clip arrives.
  m_ReadyIndex = index;
  const std::string& path = m_AnimInfos[static_cast<size_t>(index)].path;
  if (AnimManager::GetAnimClip(path)) {
    Decide(index, startTime, fadeTime, crossFade);
    return;
  }
  std::weak_ptr<ModelPlayable> weak = weak_from_this();
  AnimManager::LoadAnimClip(
      path, [weak, index, startTime, fadeTime, crossFade](const std::shared_ptr<Engine::AnimationClip>& clip) {
        auto self = weak.lock();
        if (self && clip && self->Valid(index)) self->Decide(index, startTime, fadeTime, crossFade);
      });
}

void ModelPlayable::Decide(int index, float startTime, float fadeTime, bool crossFade) {
  if (index != m_ReadyIndex) return;
  const int cur = m_CurStateIndex;
  // A higher priority cuts in at once, whatever the current forceLength: 2 over 1. With 2 against
  // 2, or 1 against 2, the request is queued and StepQueue decides when it starts.
  if (cur < 0 || m_AnimInfos[static_cast<size_t>(cur)].priority < m_AnimInfos[static_cast<size_t>(index)].priority) {
    m_Queue.clear();
    if (crossFade) {
      ForceCrossFade(index, startTime, fadeTime);
    } else {
      ForcePlay(index, startTime);
    }
    return;
  }
  m_Queue.push_back({index, startTime, crossFade ? fadeTime : 0.0f});
}

void ModelPlayable::Play(int index, float startTime) { Request(index, startTime, 0, false); }
void ModelPlayable::Play(const std::string& name, float startTime) { Play(FindState(name), startTime); }
void ModelPlayable::CrossFade(int index, float startTime, float fadeTime) { Request(index, startTime, fadeTime, true); }
void ModelPlayable::CrossFade(const std::string& name, float startTime, float fadeTime) {
  CrossFade(FindState(name), startTime, fadeTime);
}

void ModelPlayable::StepQueue() {
  if (m_Queue.empty()) return;
  // Only the newest request counts. It is copied because the queue is cleared before the request
  // is used.
  const QueuedAnimState request = m_Queue.back();
  if (!Valid(request.index)) {
    m_Queue.clear();
    return;
  }
  const int cur = m_CurStateIndex;
  if (cur >= 0) {
    const AnimInfo& c = m_AnimInfos[static_cast<size_t>(cur)];
    const AnimInfo& r = m_AnimInfos[static_cast<size_t>(request.index)];
    if (c.priority >= r.priority) {
      // Reached when the request's priority is equal or lower. A looping state yields to an equal
      // priority but holds off a lower one for as long as it is current. A non-looping state holds
      // off both until forceLength: with 0.5 a request waits at time 0.3 and starts at 0.6, even
      // before the clip's end.
      const bool wait = (c.priority > r.priority && c.loop) ||
                        (!c.loop && m_AnimStates[static_cast<size_t>(cur)].time < c.forceLength);
      if (wait) {
        if (m_Queue.size() >= 2) m_Queue.assign(1, request);
        return;
      }
    }
  }
  m_Queue.clear();
  if (request.fadeTime != 0) {
    ForceCrossFade(request.index, request.startTime, request.fadeTime);
  } else {
    ForcePlay(request.index, request.startTime);
  }
}

// --- stopping, speed, events -------------------------------------------------

void ModelPlayable::StopState(int index) {
  // m_CurStateIndex is left alone here: Stop() resets it, Stop(name) does not.
  m_AnimStates[static_cast<size_t>(index)].Stop();
  Engine::Playable& node = m_Playables[static_cast<size_t>(index)];
  if (node.IsValid()) {
    node.Pause();
    node.SetTime(0);
  }
}

void ModelPlayable::Stop() {
  for (size_t i = 0; i < m_AnimStates.size(); ++i) StopState(static_cast<int>(i));
  m_CurStateIndex = -1;
}

void ModelPlayable::Stop(const std::string& name) {
  int index = FindState(name);
  if (index >= 0) StopState(index);
}

void ModelPlayable::SetSpeed(const std::string& name, double speed) {
  int index = FindState(name);
  if (index < 0) return;
  AnimState& s = m_AnimStates[static_cast<size_t>(index)];
  if (s.speed == speed) return;
  s.speed = speed;
  if (m_Playables[static_cast<size_t>(index)].IsValid()) m_Playables[static_cast<size_t>(index)].SetSpeed(speed);
}

void ModelPlayable::AddAnimEvent(const std::string& name, int32_t eventId, float time) {
  int index = FindState(name);
  if (index < 0) return;
  // A negative time means the moment forceLength is reached: -1 with a forceLength of 0.4 becomes
  // 0.4.
  if (time < 0) time = m_AnimInfos[static_cast<size_t>(index)].forceLength;
  auto& events = m_AnimStates[static_cast<size_t>(index)].animEvents;
  events.push_back({eventId, time});
  // Stable, so that events of equal time fire in the order they were added.
  std::stable_sort(events.begin(), events.end(),
                   [](const AnimEvent& a, const AnimEvent& b) { return a.CompareTo(b) < 0; });
}

void ModelPlayable::ClearAnimEvents(const std::string& name) {
  int index = FindState(name);
  if (index >= 0) m_AnimStates[static_cast<size_t>(index)].animEvents.clear();
}

void ModelPlayable::ClearAllAnimEvents() {
  for (auto& s : m_AnimStates) s.animEvents.clear();
}

void ModelPlayable::Clear() {
  Stop();
  ClearAllAnimEvents();
  m_EventListener = nullptr;
  m_CurStateIndex = -1;
  bStop = true;
}

// --- the frame ---------------------------------------------------------------

void ModelPlayable::LoadOnDemand(int index) {
  const AnimInfo& info = m_AnimInfos[static_cast<size_t>(index)];
  if (auto clip = AnimManager::GetAnimClip(info.path)) {
    AddState(info.name, clip);
    if (m_Playables[static_cast<size_t>(index)].IsValid()) m_Playables[static_cast<size_t>(index)].Play();
    return;
  }
  // One load at a time per state, not one per frame while it is on its way.
  if (m_Loading[static_cast<size_t>(index)]) return;
  // Set before the call, because LoadAnimClip can call back at once, as it does for an empty path,
  // and the callback must be the last to write the flag.
  m_Loading[static_cast<size_t>(index)] = true;
  std::weak_ptr<ModelPlayable> weak = weak_from_this();
  const size_t generation = m_AnimStates.size();
  const std::string name = info.name;
  AnimManager::LoadAnimClip(info.path,
                            [weak, index, name, generation](const std::shared_ptr<Engine::AnimationClip>& clip) {
                              auto self = weak.lock();
                              if (!self || self->m_AnimStates.size() != generation || !self->Valid(index)) return;
                              // Cleared before the clip test, so that after a failed load a state
                              // that is still enabled asks again on a later frame.
                              self->m_Loading[static_cast<size_t>(index)] = false;
                              if (!clip) return;
                              self->AddState(name, clip);
                              Engine::Playable node = self->m_Playables[static_cast<size_t>(index)];
                              // AddState leaves the node paused, and the state may have been
                              // stopped while its clip was loading.
                              if (node.IsValid() && self->m_AnimStates[static_cast<size_t>(index)].m_Enabled)
                                node.Play();
                            });
}

// Events in (previous, now]. A state's time is never wrapped, so on a looping state each
// event fires during its first pass only.
void ModelPlayable::FireEvents(int index, double previous, double now) {
  fired_.clear();
  for (const auto& e : m_AnimStates[static_cast<size_t>(index)].animEvents) {
    // The open start keeps an event from firing twice: a step from 0.2 to 0.5 reports an event at
    // 0.5, and the next step, which begins at 0.5, does not.
    if (previous < e.time && e.time <= now) fired_.push_back(e.eventId);
  }
  if (fired_.empty()) return;
  // The listener may call back into this mixer: it runs on a copy of the ids.
  const std::vector<int32_t> ids = fired_;
  for (int32_t id : ids) {
    // Tested again for each id, since a listener may call Clear, which drops m_EventListener. The
    // local copy keeps the running function alive meanwhile.
    if (!m_EventListener) break;
    EventListener listener = m_EventListener;
    listener(id);
  }
}

void ModelPlayable::UpdateStates(float dt) {
  float sum = 0;
  bool weightChanged = false;
  const size_t count = m_AnimStates.size();
  for (size_t i = 0; i < count && m_AnimStates.size() == count; ++i) {
    const int index = static_cast<int>(i);
    {
      // A state at rest (disabled, unchanged, not fading) has nothing to do in any step.
      AnimState& idle = m_AnimStates[i];
      if (!idle.m_Enabled && !idle.m_EnabledChanged && !idle.m_FadeWeight) {
        sum += idle.m_Weight;
        weightChanged = weightChanged || idle.m_WeightChanged;
        idle.ResetFlags();
        continue;
      }
    }
    // Copied: the listener may replace the list.
    const bool loop = m_AnimInfos[i].loop;
    const bool stopAtEnd = m_AnimInfos[i].stopAtEnd;
    const double length = m_AnimInfos[i].length;
    if (m_AnimStates[i].m_Enabled && !m_Playables[i].IsValid()) LoadOnDemand(index);

    AnimState& s = m_AnimStates[i];
    if (s.m_FadeWeight) {
      // The test on dt also matters for an infinite fade speed, where a dt of 0 would give NaN.
      const float step = dt > 0 ? s.m_FadeSpeed * dt : 0.0f;
      s.SetWeight(MoveTowards(s.m_Weight, s.m_TargetWeight, step));
      if (Approximately(s.m_Weight, s.m_TargetWeight)) {
        s.ForceWeight(s.m_TargetWeight);
        if (s.m_Weight == 0) {
          // Stop raises m_EnabledChanged, so the block below pauses the node in this same step.
          // This has to come before it, since ResetFlags ends the step.
          s.Stop();
          if (m_CurStateIndex == index) m_CurStateIndex = -1;
        }
      }
    }

    Engine::Playable node = m_Playables[i];
    // In the step after a change of m_Enabled the time does not advance: a newly enabled state
    // shows its start time first, and dt counts from the following step.
    if (s.m_EnabledChanged) {
      if (!s.m_Enabled) {
        s.time = 0;
        if (node.IsValid()) node.Pause();
      } else if (node.IsValid()) {
        node.SetTime(s.time);
        node.SetDone(false);
        node.Play();
      }
    } else if (s.m_Enabled) {
      const double previous = s.time;
      s.time += s.speed * dt;
      if (!s.animEvents.empty() && m_EventListener && s.speed >= 0) {
        FireEvents(index, previous, s.time);
        if (m_AnimStates.size() != count) return;  // the listener replaced the list
      }
      if (m_AnimStates[i].paused && node.IsValid()) node.SetDone(true);
    }

    AnimState& st = m_AnimStates[i];
    // Backward play ends below 0, forward play at length. With length 1, speed 1 and dt 0.4 from
    // time 0, the steps give 0, 0.4, 0.8 and 1.2, so the state ends in the fourth.
    if (st.m_Enabled && !loop && ((st.time < 0 && st.speed < 0) || (st.speed >= 0 && st.time >= length))) {
      // Holding the last pose means staying enabled, current and at its weight; such a state still
      // yields to requests through Decide and StepQueue.
      if (index == m_CurStateIndex && stopAtEnd) {
        if (node.IsValid()) node.SetDone(true);
      } else {
        // The node is reset right here because ResetFlags below clears the change flag, and the
        // next step would treat the state as being at rest.
        st.Stop();
        if (node.IsValid()) {
          node.SetTime(0);
          node.SetDone(true);
        }
        if (m_CurStateIndex == index) m_CurStateIndex = -1;
      }
    }

    sum += st.m_Weight;
    weightChanged = weightChanged || st.m_WeightChanged;
    st.ResetFlags();
  }
  if (!weightChanged || m_AnimStates.size() != count) return;
  for (size_t i = 0; i < count; ++i) {
    // Shares of the sum, so the inputs add up to 1: weights 0.5 and 1 become 0.33 and 0.67, and a
    // lone state fading in at 0.2 already gets 1. With no weight at all the inputs are set to 0.
    m_Mixer.SetInputWeight(static_cast<int>(i), sum > 0 ? m_AnimStates[i].m_Weight / sum : 0.0f);
  }
}

}  // namespace Game::Animation
