#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"

struct EffectIndex {
  int32_t id = 0;
  std::weak_ptr<Engine::GameObject> go;
};

// Numbered effect objects of a template, read by the scripts. Main thread only.
class EffectCollector : public Engine::Component {
 public:
  std::vector<EffectIndex> indexes;
};
