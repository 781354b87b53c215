#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Asset.h"
#include "SerializedValue.h"
#include "engine/core/Vector.h"

namespace Engine {

class Shader;

// A shader with named values: floats and four-component vectors, read by name. A
// copy (the renderer's own instance) starts with the same values. Main thread only.
class Material : public Asset {
 public:
  using Asset::Asset;
  // Fields: "shader" (asset reference, or a shader name), "renderQueue", "floats"
  // ({name: number}), "vectors" ({name: [x, y, z, w]}).
  static std::shared_ptr<Material> FromFields(std::string name, const SerializedValue& fields);
  std::shared_ptr<Material> Clone() const;

  std::shared_ptr<Shader> shader;
  int32_t renderQueue = -1;  // -1: the shader's

  // The shader's name; "" without one.
  std::string shaderName() const;
  void SetFloat(const std::string& name, float value) { floats_[name] = value; }
  void SetVector(const std::string& name, Vector4 value) { vectors_[name] = value; }
  // 0 / a zero vector when never set.
  float GetFloat(std::string_view name) const;
  Vector4 GetVector(std::string_view name) const;
  bool HasProperty(std::string_view name) const;

 protected:
  void ReleaseData() override {
    floats_.clear();
    vectors_.clear();
  }

 private:
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, Vector4, std::less<>> vectors_;
  std::string shaderName_;  // when authored by name and no such shader was loaded
};

}  // namespace Engine
