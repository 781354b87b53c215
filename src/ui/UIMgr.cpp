#include "UIMgr.h"

#include "resource/UIPrefabPool.h"

namespace QuonCore::UI {
namespace {
bool s_Inited = false;
}

// The sprite-animation groups join here with the UI components.
void UIMgr::Init() {
  UIPrefabPool::Init();
  s_Inited = true;
}
void UIMgr::Update() {}
void UIMgr::Release() {
  UIPrefabPool::Release();
  s_Inited = false;
}
bool UIMgr::isInited() { return s_Inited; }

}  // namespace QuonCore::UI
