#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

struct EffectIndex {
  int32_t id = 0;
  std::weak_ptr<Engine::GameObject> go;
};

// Numbered effect objects of a template, read by the scripts. Main thread only.
class EffectCollector : public Engine::Component {
 public:
  std::vector<EffectIndex> indexes;
};
