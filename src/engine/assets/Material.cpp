/*
 * Builds materials from stored fields or from another material, and answers lookups by property
 * name. Floats and vectors live in separate maps, so one name may be present in both.
 */
#include "Material.h"

#include <cmath>

#include "Shader.h"

namespace Engine {
namespace {
// NaN and infinity become 0, so they do not reach the stored values.
float Finite(const SerializedValue& v) {
  const double d = v.AsFloat();
  return std::isfinite(d) ? static_cast<float>(d) : 0.0f;
}
}  // namespace

std::shared_ptr<Material> Material::FromFields(std::string name, const SerializedValue& fields) {
  auto m = std::make_shared<Material>(std::move(name));
  const SerializedValue& shader = fields["shader"];
  m->shader = shader.assetAs<Shader>();
  // Without a direct asset reference, a string is looked up as a shader name. If that fails the
  // name is kept, so shaderName() can still report it.
  if (!m->shader && shader.kind() == SerializedValue::Kind::String) {
    m->shader = Shader::Find(shader.AsString());
    if (!m->shader) m->shaderName_ = shader.AsString();
  }
  m->renderQueue = static_cast<int32_t>(fields["renderQueue"].AsInt(-1));
  for (const auto& [key, value] : fields["floats"].members()) m->floats_[key] = Finite(value);
  for (const auto& [key, value] : fields["vectors"].members()) {
    const auto& a = value.items();
    Vector4 v;
    // A short list sets only what it has: [1, 2] gives x and y, while z and w keep their defaults.
    // Items past the fourth are ignored.
    if (a.size() > 0) v.x = Finite(a[0]);
    if (a.size() > 1) v.y = Finite(a[1]);
    if (a.size() > 2) v.z = Finite(a[2]);
    if (a.size() > 3) v.w = Finite(a[3]);
    m->vectors_[key] = v;
  }
  return m;
}

// The values are copied but the shader is shared, so changing a property on the clone leaves the
// source alone.
std::shared_ptr<Material> Material::Clone() const {
  auto m = std::make_shared<Material>(name() + " (Instance)");
  m->shader = shader;
  m->renderQueue = renderQueue;
  m->floats_ = floats_;
  m->vectors_ = vectors_;
  m->shaderName_ = shaderName_;
  return m;
}

std::string Material::shaderName() const { return shader ? shader->name() : shaderName_; }

float Material::GetFloat(std::string_view name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

Vector4 Material::GetVector(std::string_view name) const {
  auto it = vectors_.find(name);
  return it == vectors_.end() ? Vector4{} : it->second;
}

bool Material::HasProperty(std::string_view name) const {
  return floats_.find(name) != floats_.end() || vectors_.find(name) != vectors_.end();
}

}  // namespace Engine
