#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

struct MateriaIndex {
  int32_t id = 0;
  int32_t type = 0;
  std::weak_ptr<Engine::GameObject> go;
  std::vector<int32_t> list;
};

// Numbered material holders of a template, read by the scripts. Main thread only.
class MaterialCollector : public Engine::Component {
 public:
  std::vector<MateriaIndex> indexes;
};
