/*
 * Compares the screen's aspect ratio with the canvas scaler's reference at start and resizes the
 * background only when the screen is narrower.
 */
#include "ResetBgSize.h"

#include "core/GlobalDefine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RectTransform.h"

void ResetBgSize::Start() {
  const float width = static_cast<float>(QuonCore::GlobalDefine::screenWidth());
  const float height = static_cast<float>(QuonCore::GlobalDefine::screenHeight());
  Engine::GameObject* canvas = Engine::GameObject::Find("Canvas");
  auto scaler = canvas ? canvas->GetComponent<Engine::CanvasScaler>() : nullptr;
  auto rt = gameObject()->GetComponent<Engine::RectTransform>();
  if (!scaler || !rt || width <= 0 || height <= 0) return;
  const float refX = scaler->referenceResolution.x, refY = scaler->referenceResolution.y;
  if (refX <= 0 || refY <= 0 || !(width / height < refX / refY)) return;
  // Screen height in reference units: a 1000 by 2000 screen with refX 500 gives 2000 / 2 = 1000. A
  // 400 by 800 background then becomes 500 by 1000.
  const float s = height / (width / refX);
  const Engine::Rect r = rt->rect();
  if (r.width <= 0 || r.height <= 0) return;
  rt->SetSizeWithCurrentAnchors(0, s / (r.height / r.width));
  rt->SetSizeWithCurrentAnchors(1, s);
}
