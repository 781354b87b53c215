#pragma once
#include <memory>
#include <string>

namespace Engine {
class Camera;
class Canvas;
class GameObject;
class RectTransform;
class Transform;
}  // namespace Engine

// One HUD element: a UI object that follows a 3D target on screen. Each frame it is
// placed over the target's screen point and shown only while that point is inside the
// canvas rectangle and in front of the camera. Main thread only; made by HUDMgr.
class HUDHandler {
 public:
  HUDHandler(std::string path, std::shared_ptr<Engine::GameObject> element);

  std::string path;

  Engine::GameObject* gameObject() const;
  Engine::Transform* target() const;
  // Follows that object's transform; none clears the target.
  void SetTarget(Engine::GameObject* object);
  void SetGameCamera(Engine::Camera* camera);
  // Also takes the canvas's rectangle.
  void SetCanvas(Engine::Canvas* canvas);
  void SetActive(bool active);
  bool activeSelf() const;
  // Destroys the element and drops the target, camera, canvas and rectangle.
  void Release();
  // Places or hides the element (HUDMgr::Update calls it for active handlers).
  void UpdatePosition();

 private:
  std::shared_ptr<Engine::GameObject> element_;
  std::weak_ptr<Engine::GameObject> target_;
  std::weak_ptr<Engine::Camera> gameCamera_;
  std::weak_ptr<Engine::Canvas> uiCanvas_;
  std::weak_ptr<Engine::RectTransform> uiRect_;
};
