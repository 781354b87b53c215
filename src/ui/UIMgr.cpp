/*
 * Starts, steps and ends the UI layer around one cached root canvas, which is held weakly so that
 * this cache never keeps a scene object alive.
 */
#include "UIMgr.h"

#include <memory>

#include "UIBehaviourGroup.h"
#include "animation/SpriteAnimationGroup.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "resource/UIPrefabPool.h"

namespace QuonCore::UI {
namespace {
bool s_Inited = false;
std::weak_ptr<Engine::Canvas> s_Canvas;
}  // namespace

void UIMgr::Init() {
  UIBehaviourGroup::RegisterType();
  UIPrefabPool::Init();
  s_Inited = true;
}
void UIMgr::Update() { SpriteAnimationGroup::Update(); }
void UIMgr::Release() {
  s_Canvas.reset();
  UIPrefabPool::Release();
  s_Inited = false;
}
bool UIMgr::isInited() { return s_Inited; }

Engine::Canvas* UIMgr::GetRootCanvas() {
  auto cached = s_Canvas.lock();
  // True for an expired pointer and for a destroyed canvas, so both lead to a fresh lookup by
  // name.
  if (Engine::Object::IsNull(cached)) {
    cached = nullptr;
    s_Canvas.reset();
    if (Engine::GameObject* object = Engine::GameObject::Find("Canvas")) {
      cached = object->GetComponent<Engine::Canvas>();
      if (cached) s_Canvas = cached;
    }
  }
  return cached.get();
}

}  // namespace QuonCore::UI
