#include "UIMgr.h"

namespace QuonCore::UI {
namespace {
bool s_Inited = false;
}

// The template pool and sprite-animation groups join here with the UI components.
void UIMgr::Init() { s_Inited = true; }
void UIMgr::Update() {}
void UIMgr::Release() { s_Inited = false; }
bool UIMgr::isInited() { return s_Inited; }

}  // namespace QuonCore::UI
