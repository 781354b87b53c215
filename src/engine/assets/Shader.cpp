/*
 * Builds shaders and variant collections from stored fields and keeps a process-wide list of the
 * shaders made through Create. Name lookup and global warm-up walk that list, skipping entries
 * that have expired or been destroyed. Warming up only sets a flag on the shader, which
 * collections share through their references.
 */
#include "Shader.h"

#include <algorithm>

namespace Engine {

namespace {
// Weak entries, so being listed does not keep a shader alive.
std::vector<std::weak_ptr<Shader>>& Live() {
  static std::vector<std::weak_ptr<Shader>> live;
  return live;
}
int32_t g_warmupAll = 0;

std::vector<std::string> Texts(const SerializedValue& v) {
  std::vector<std::string> out;
  for (const auto& item : v.items()) out.push_back(item.AsString());
  return out;
}
}  // namespace

std::shared_ptr<Shader> Shader::Create(std::string name) {
  auto shader = std::make_shared<Shader>(std::move(name));
  auto& live = Live();
  // Expired entries are swept on creation, which keeps the list from growing without end.
  // remove_if preserves the order that Find depends on.
  live.erase(std::remove_if(live.begin(), live.end(), [](const std::weak_ptr<Shader>& w) { return w.expired(); }),
             live.end());
  live.push_back(shader);
  return shader;
}

std::shared_ptr<Shader> Shader::FromFields(std::string name, const SerializedValue& fields) {
  auto shader = Create(std::move(name));
  // Clamped while still 64-bit, so narrowing cannot wrap: 7000 becomes 5000 and -1 becomes 0.
  shader->renderQueue = static_cast<int32_t>(std::clamp<int64_t>(fields["renderQueue"].AsInt(2000), 0, 5000));
  shader->keywords = Texts(fields["keywords"]);
  return shader;
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const auto& w : Live()) {
    auto s = w.lock();
    if (!Object::IsNull(s) && s->name() == name) return s;
  }
  return nullptr;
}

// Shaders created afterwards start out cold.
void Shader::WarmupAllShaders() {
  ++g_warmupAll;
  for (const auto& w : Live()) {
    if (auto s = w.lock(); !Object::IsNull(s)) s->warmedUp_ = true;
  }
}

int32_t Shader::warmupAllCount() { return g_warmupAll; }

std::shared_ptr<ShaderVariantCollection> ShaderVariantCollection::FromFields(std::string name,
                                                                             const SerializedValue& fields) {
  auto svc = std::make_shared<ShaderVariantCollection>(std::move(name));
  for (const auto& v : fields["variants"].items()) {
    // A reference that is unresolved or not a shader leaves a null shader, yet the variant still
    // counts in variantCount.
    svc->variants_.push_back({v["shader"].assetAs<Shader>(), v["passType"].AsString(), Texts(v["keywords"])});
  }
  return svc;
}

int32_t ShaderVariantCollection::shaderCount() const {
  std::vector<const Shader*> seen;
  for (const auto& v : variants_) {
    if (!Object::IsNull(v.shader) && std::find(seen.begin(), seen.end(), v.shader.get()) == seen.end()) {
      seen.push_back(v.shader.get());
    }
  }
  return static_cast<int32_t>(seen.size());
}

void ShaderVariantCollection::WarmUp() {
  if (destroyed()) return;
  // Counted even when there are no variants, so an empty collection also reports itself warmed up.
  ++warmUpCount_;
  for (const auto& v : variants_) {
    if (!Object::IsNull(v.shader)) v.shader->warmedUp_ = true;
  }
}

}  // namespace Engine
