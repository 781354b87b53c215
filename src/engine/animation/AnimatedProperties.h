#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace Engine {

// Named float values of a scene object that clip curves drive (a material value, a
// blend amount...). An animation output adds it to an object whose float properties
// a clip animates. Main thread only.
class AnimatedProperties : public Component {
 public:
  // The value, or `fallback` when the property was never set.
  float Get(std::string_view name, float fallback = 0) const;
  void Set(std::string_view name, float value);
  bool Has(std::string_view name) const { return Find(name) >= 0; }

  // Stable index of a property (made with value 0 when new), for writers that set it
  // every frame.
  int Slot(std::string_view name);
  float GetSlot(int slot) const { return values_[static_cast<size_t>(slot)].second; }
  void SetSlot(int slot, float value) { values_[static_cast<size_t>(slot)].second = value; }

 private:
  int Find(std::string_view name) const;
  std::vector<std::pair<std::string, float>> values_;
};

}  // namespace Engine
