/*
 * Keeps one UI element over the screen point of a 3D target. The setters store weak references to
 * target, camera and canvas, while the element itself is owned here. UpdatePosition locks the
 * references again on each call, projects the target through the camera, and hides or moves the
 * element. Until target, camera and canvas are all set it does nothing.
 */
#include "HUDHandler.h"

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace {
template <typename T>
T* Live(const std::weak_ptr<T>& w) {
  auto o = w.lock();
  return Engine::Object::IsNull(o) ? nullptr : o.get();
}
std::weak_ptr<Engine::GameObject> WeakOf(Engine::GameObject* o) {
  if (Engine::Object::IsNull(o)) return {};
  return std::static_pointer_cast<Engine::GameObject>(o->shared_from_this());
}
}  // namespace

HUDHandler::HUDHandler(std::string path, std::shared_ptr<Engine::GameObject> element)
    : path(std::move(path)), element_(std::move(element)) {}

// Holding element_ does not keep the engine object from being destroyed with its scene, hence the
// IsNull test on a pointer that may still be set.
Engine::GameObject* HUDHandler::gameObject() const {
  return Engine::Object::IsNull(element_) ? nullptr : element_.get();
}

Engine::Transform* HUDHandler::target() const {
  Engine::GameObject* o = Live(target_);
  return o ? o->transform() : nullptr;
}

void HUDHandler::SetTarget(Engine::GameObject* object) { target_ = WeakOf(object); }

void HUDHandler::SetGameCamera(Engine::Camera* camera) {
  gameCamera_ = camera ? camera->SharedAs<Engine::Camera>() : std::weak_ptr<Engine::Camera>();
}

void HUDHandler::SetCanvas(Engine::Canvas* canvas) {
  uiCanvas_ = canvas ? canvas->SharedAs<Engine::Canvas>() : std::weak_ptr<Engine::Canvas>();
  auto rect = canvas ? canvas->gameObject()->GetComponent<Engine::RectTransform>() : nullptr;
  uiRect_ = rect;
}

void HUDHandler::SetActive(bool active) {
  if (Engine::GameObject* o = gameObject()) o->SetActive(active);
}

bool HUDHandler::activeSelf() const {
  Engine::GameObject* o = gameObject();
  return o && o->activeSelf();
}

void HUDHandler::Release() {
  if (Engine::GameObject* o = gameObject()) Engine::GameObject::Destroy(o);
  element_.reset();
  target_.reset();
  gameCamera_.reset();
  uiCanvas_.reset();
  uiRect_.reset();
}

void HUDHandler::UpdatePosition() {
  Engine::Transform* followed = target();
  Engine::Camera* camera = Live(gameCamera_);
  Engine::Canvas* canvas = Live(uiCanvas_);
  Engine::GameObject* element = gameObject();
  if (!followed || !camera || !canvas || !element) return;
  if (!camera->gameObject()->activeInHierarchy() || !camera->enabled()) {
    SetActive(false);
    return;
  }
  const Engine::Vector3 screen = camera->WorldToScreenPoint(followed->position());
  const Engine::Rect area = Engine::RectTransform::ScreenRect(canvas->gameObject());
  // A point behind the camera projects mirrored into the screen; it is not on view.
  const bool shown = screen.z > 0 && screen.x >= area.x && screen.x <= area.x + area.width && screen.y >= area.y &&
                     screen.y <= area.y + area.height;
  // The edges count as inside: with area.x 0 and width 1920, a point at x 1920 is shown and one at
  // 1921 is hidden.
  SetActive(shown);
  if (!shown) return;
  // The canvas-local point can serve as localPosition because HUDMgr puts the element's parent,
  // HUDRoot, at the canvas origin with scale 1.
  const Engine::Vector2 local = Engine::RectTransform::ScreenPointToLocal(canvas->gameObject(), {screen.x, screen.y});
  element->transform()->localPosition = {local.x, local.y, 0};
}
