#pragma once

namespace Engine {
class Canvas;
}

namespace QuonCore::UI {

// The UI manager the framework core drives. Main thread only.
class UIMgr {
 public:
  static void Init();
  static void Update();
  // Forgets the cached root canvas.
  static void Release();
  static bool isInited();

  // The canvas component of the scene object "Canvas", cached once found; none (and
  // nothing cached) while there is no such object or it has no canvas. A cached
  // canvas that has been destroyed is looked up again.
  static Engine::Canvas* GetRootCanvas();
};

}  // namespace QuonCore::UI
