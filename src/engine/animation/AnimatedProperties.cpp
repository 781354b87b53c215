/*
 * Keeps named floats in a flat vector that is searched linearly by name. Entries are only ever
 * appended, which is what keeps an index from Slot valid.
 */
#include "AnimatedProperties.h"

namespace Engine {

int AnimatedProperties::Find(std::string_view name) const {
  for (size_t i = 0; i < values_.size(); ++i) {
    if (values_[i].first == name) return static_cast<int>(i);
  }
  return -1;
}

float AnimatedProperties::Get(std::string_view name, float fallback) const {
  int i = Find(name);
  return i < 0 ? fallback : values_[static_cast<size_t>(i)].second;
}

// Goes through Slot, so setting an unknown name adds it, while Get leaves the vector unchanged.
void AnimatedProperties::Set(std::string_view name, float value) { SetSlot(Slot(name), value); }

int AnimatedProperties::Slot(std::string_view name) {
  int i = Find(name);
  if (i >= 0) return i;
  values_.emplace_back(std::string(name), 0.0f);
  return static_cast<int>(values_.size() - 1);
}

}  // namespace Engine
