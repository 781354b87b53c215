#pragma once
#include <atomic>
#include <functional>
#include <memory>

#include "BlockQueue.h"
#include "CoroutineQueue.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace QuonCore {

// Starts and stops the framework's frame tasks on its hidden scene object
// "CoroutineMgr", and runs the next-frame action queue under a tenth of the frame
// budget. CallNextFrame is the one way other threads reach the main thread; every
// other operation is main-thread only.
class CoroutineMgr : public Engine::Component {
 public:
  using Action = std::function<void()>;

  static void Init();
  static void Release();
  static CoroutineMgr* instance();

  static Engine::Coroutine Start(Engine::FrameTask routine);
  static void Run(Engine::FrameTask routine);
  static void Stop(const Engine::Coroutine& handle);
  static void Stop(const Engine::FrameTask& routine);
  static Engine::Coroutine StartInternal(Engine::FrameTask routine);
  static void RunInternal(Engine::FrameTask routine);
  static void StopInternal(const Engine::Coroutine& handle);
  static void StopInternal(const Engine::FrameTask& routine);

  // Thread-safe. Dropped (false) when there is no scheduler, the action is empty or
  // 4095 actions are already pending.
  static bool CallNextFrame(Action func);
  // Milliseconds the action queue took this frame.
  static float CostTime();
  static int32_t PendingActions();

  static Engine::WaitForEndOfFrame s_EndOfFrame;

  CoroutineQueue& gameQueue() { return *gameQueue_; }
  CoroutineQueue& internalQueue() { return *internalQueue_; }

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  std::shared_ptr<BlockQueue<Action>> actionQueue_;
  std::unique_ptr<CoroutineQueue> gameQueue_;
  std::unique_ptr<CoroutineQueue> internalQueue_;
};

}  // namespace QuonCore
