#include "CoroutineQueue.h"

#include <algorithm>
#include <exception>

#include "engine/player/Player.h"

namespace QuonCore {

CoroutineQueue::CoroutineQueue(int32_t maxActive, Starter starter)
    : coroutineStarter_(std::move(starter)), queue_(8), maxActive_(std::min(maxActive, 5)) {}

CoroutineQueue::~CoroutineQueue() { Release(); }

Engine::Coroutine CoroutineQueue::Start(Engine::FrameTask routine) {
  if (!routine.IsValid() || !coroutineStarter_) return {};
  return coroutineStarter_(Runner(this, std::move(routine)));
}

void CoroutineQueue::Run(Engine::FrameTask routine) {
  if (isReleased_ || !routine.IsValid()) return;
  if (numActive_ >= maxActive_) {
    queue_.Enqueue(std::move(routine));
    return;
  }
  Start(std::move(routine));
}

void CoroutineQueue::Release() {
  isReleased_ = true;
  queue_.Clear();
}

void CoroutineQueue::OnRunnerEnded() {
  --numActive_;
  if (isReleased_) return;
  Engine::Player* player = Engine::Player::Current();
  if (!player || player->quitting()) return;
  Engine::FrameTask next;
  if (queue_.Dequeue(next)) Run(std::move(next));
}

Engine::FrameTask CoroutineQueue::Runner(CoroutineQueue* owner, Engine::FrameTask routine) {
  // Gives the slot back however the runner ends: finished, failed, or stopped from
  // outside (its frame is then destroyed while suspended).
  struct SlotGuard {
    CoroutineQueue* owner;
    ~SlotGuard() { owner->OnRunnerEnded(); }
  };
  ++owner->numActive_;
  SlotGuard guard{owner};
  for (;;) {
    bool more = routine.MoveNext();  // a failure propagates to the scheduler, which logs it
    if (!more) break;
    co_yield routine.TakeCurrent();
  }
}

}  // namespace QuonCore
