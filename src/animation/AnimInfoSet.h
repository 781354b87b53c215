#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"

namespace Game::Animation {

// One animation of a model's list, as authored.
struct AnimInfo {
  std::string name;  // the state's name, unique within the list
  std::string path;  // resource path of the clip
  bool loop = false;
  bool stopAtEnd = false;  // a non-looping current state holds its last pose
  bool preload = false;
  float length = 0;       // seconds: end detection and the clip node's duration
  float castPoint = 0;    // for the scripts
  float forceLength = 0;  // seconds before equal or lower priorities may interrupt
  int32_t priority = 0;
};

// A model's animation list: a data asset of type "AnimInfoSet" with the fields
// "animations" (objects with the AnimInfo members by name) and "defaultAnimation".
class AnimInfoSet : public Engine::DataAsset {
 public:
  static constexpr const char* kTypeName = "AnimInfoSet";

  std::vector<AnimInfo> animations;
  std::string defaultAnimation;

  // False for an empty name or an empty list.
  bool IsAnimExist(const std::string& name) const;

 protected:
  void Deserialize(const Engine::SerializedValue& fields) override;
};

}  // namespace Game::Animation
