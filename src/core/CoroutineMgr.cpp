#include "CoroutineMgr.h"

#include "GameTime.h"
#include "engine/core/Clock.h"
#include "engine/core/LocalWork.h"
#include "engine/core/Time.h"

namespace QuonCore {
namespace {

CoroutineMgr* g_instance = nullptr;
// Weak, so this reference does not keep the object alive; Init makes a new one when it has expired
// or been destroyed.
std::weak_ptr<Engine::GameObject> s_Go;
// Read by other threads; swapped only on the main thread.
std::atomic<std::shared_ptr<BlockQueue<CoroutineMgr::Action>>> g_actionQueue;
std::atomic<float> s_CostTime{0};

}  // namespace

Engine::WaitForEndOfFrame CoroutineMgr::s_EndOfFrame;

void CoroutineMgr::Init() {
  auto go = s_Go.lock();
  if (!go || go->destroyed()) {
    go = Engine::GameObject::Create("CoroutineMgr");
    s_Go = go;
  }
  if (!g_instance) go->AddComponent<CoroutineMgr>();
}

void CoroutineMgr::Release() {
  if (g_instance) {
    // Releasing the queues first stops a runner that ends during teardown from starting a waiting
    // routine.
    g_instance->gameQueue_->Release();
    g_instance->internalQueue_->Release();
  }
  g_instance = nullptr;
  if (auto go = s_Go.lock()) Engine::GameObject::Destroy(go.get());
  s_Go.reset();
  g_actionQueue.store(nullptr);
}

CoroutineMgr* CoroutineMgr::instance() { return g_instance; }

void CoroutineMgr::Awake() {
  g_instance = this;
  actionQueue_ = std::make_shared<BlockQueue<Action>>(4096);
  g_actionQueue.store(actionQueue_);
  auto starter = [this](Engine::FrameTask routine) { return StartCoroutine(std::move(routine)); };
  // CoroutineQueue caps its limit at 5, so the 20 given here works out as 5.
  gameQueue_ = std::make_unique<CoroutineQueue>(20, starter);
  internalQueue_ = std::make_unique<CoroutineQueue>(20, starter);
}

void CoroutineMgr::OnDestroy() {
  gameQueue_->Release();
  internalQueue_->Release();
  if (actionQueue_) actionQueue_->Clear();
  // After Release the global may already be null or belong to a newer instance, whose published
  // queue must stay in place.
  if (g_instance == this) {
    g_instance = nullptr;
    g_actionQueue.store(nullptr);
  }
}

void CoroutineMgr::Update() {
  s_CostTime.store(0, std::memory_order_relaxed);
  if (!actionQueue_) return;
  const int64_t start = Engine::Clock::NowTicks();
  const double budget = GameTime::frameTime() * 0.1;
  auto elapsed = [start] { return static_cast<double>(Engine::Clock::NowTicks() - start) * 0.0001; };
  // A fixed-step run lets the local work started so far finish (what it hands over is
  // then queued) and takes every action queued at that point: a wall-clock budget would
  // make the frame an action runs in depend on the machine's load.
  const bool fixedStep = Engine::Time::fixedStep();
  if (fixedStep) Engine::LocalWork::WaitIdle();
  int32_t queued = fixedStep ? actionQueue_->Count() : 0;
  auto more = [&] { return fixedStep ? queued-- > 0 : elapsed() < budget; };
  try {
    Action action;
    // The budget is tested before each action: a long action is never cut short.
    while (more() && actionQueue_->Dequeue(action)) action();
  } catch (...) {
    // A failure ends this frame's loop; the rest wait for the next frame.
    s_CostTime.store(static_cast<float>(elapsed()), std::memory_order_relaxed);
    throw;
  }
  s_CostTime.store(static_cast<float>(elapsed()), std::memory_order_relaxed);
}

Engine::Coroutine CoroutineMgr::Start(Engine::FrameTask routine) {
  return g_instance ? g_instance->gameQueue_->Start(std::move(routine)) : Engine::Coroutine();
}
void CoroutineMgr::Run(Engine::FrameTask routine) {
  if (g_instance) g_instance->gameQueue_->Run(std::move(routine));
}
void CoroutineMgr::Stop(const Engine::Coroutine& handle) {
  // Stopping goes to the component, not to a queue, so it works the same for routines of both
  // queues. A stopped runner gives its slot back through its guard.
  if (g_instance && handle) g_instance->StopCoroutine(handle);
}
void CoroutineMgr::Stop(const Engine::FrameTask& routine) {
  if (g_instance) g_instance->StopCoroutine(routine);
}
Engine::Coroutine CoroutineMgr::StartInternal(Engine::FrameTask routine) {
  return g_instance ? g_instance->internalQueue_->Start(std::move(routine)) : Engine::Coroutine();
}
void CoroutineMgr::RunInternal(Engine::FrameTask routine) {
  if (g_instance) g_instance->internalQueue_->Run(std::move(routine));
}
void CoroutineMgr::StopInternal(const Engine::Coroutine& handle) { Stop(handle); }
void CoroutineMgr::StopInternal(const Engine::FrameTask& routine) { Stop(routine); }

bool CoroutineMgr::CallNextFrame(Action func) {
  if (!func) return false;
  // The local shared pointer keeps the queue alive until Enqueue returns, even if the main thread
  // swaps it out meanwhile.
  auto queue = g_actionQueue.load(std::memory_order_acquire);
  return queue && queue->Enqueue(std::move(func));
}

float CoroutineMgr::CostTime() { return s_CostTime.load(std::memory_order_relaxed); }

int32_t CoroutineMgr::PendingActions() {
  auto queue = g_actionQueue.load(std::memory_order_acquire);
  return queue ? queue->Count() : 0;
}

}  // namespace QuonCore
