#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Asset.h"
#include "SerializedValue.h"

namespace Engine {

// A shader program, known by its name ("UI/Default"). Every live shader can be found
// by name; warming up only records that it happened (nothing is compiled headless).
// Main thread only.
class Shader : public Asset {
 public:
  // Makes a shader and adds it to the global lookup. Fields: "renderQueue",
  // "keywords" (array of texts).
  static std::shared_ptr<Shader> Create(std::string name);
  static std::shared_ptr<Shader> FromFields(std::string name, const SerializedValue& fields);

  // The first live shader of that name, in creation order; none for an empty name.
  static std::shared_ptr<Shader> Find(std::string_view name);
  // Warms up every live shader.
  static void WarmupAllShaders();
  static int32_t warmupAllCount();

  int32_t renderQueue = 2000;
  std::vector<std::string> keywords;
  bool isWarmedUp() const { return warmedUp_; }

  explicit Shader(std::string name) : Asset(std::move(name)) {}

 private:
  friend class ShaderVariantCollection;
  bool warmedUp_ = false;
};

// Shader variants to compile ahead of use. Main thread only.
class ShaderVariantCollection : public Asset {
 public:
  struct Variant {
    std::shared_ptr<Shader> shader;
    std::string passType;
    std::vector<std::string> keywords;
  };

  using Asset::Asset;
  // Fields: "variants", an array of {"shader": asset reference, "passType",
  // "keywords": array of texts}.
  static std::shared_ptr<ShaderVariantCollection> FromFields(std::string name, const SerializedValue& fields);

  const std::vector<Variant>& variants() const { return variants_; }
  int32_t variantCount() const { return static_cast<int32_t>(variants_.size()); }
  // Distinct live shaders among the variants.
  int32_t shaderCount() const;
  // Warms up the variants' shaders; ignored when destroyed.
  void WarmUp();
  bool isWarmedUp() const { return warmUpCount_ > 0; }
  int32_t warmUpCount() const { return warmUpCount_; }
  void Add(Variant variant) { variants_.push_back(std::move(variant)); }

 protected:
  void ReleaseData() override { variants_.clear(); }

 private:
  std::vector<Variant> variants_;
  int32_t warmUpCount_ = 0;
};

}  // namespace Engine
