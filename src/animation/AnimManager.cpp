#include "AnimManager.h"

namespace Game::Animation {
namespace {
std::unique_ptr<std::unordered_map<std::string, std::weak_ptr<Engine::Object>>> s_ClipDict;
}

void AnimManager::Init() {
  if (!s_ClipDict) {
    s_ClipDict = std::make_unique<std::unordered_map<std::string, std::weak_ptr<Engine::Object>>>();
    s_ClipDict->reserve(128);
  }
}

void AnimManager::Release() {
  if (s_ClipDict) s_ClipDict->clear();
}

size_t AnimManager::CachedCount() { return s_ClipDict ? s_ClipDict->size() : 0; }

}  // namespace Game::Animation
