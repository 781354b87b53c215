/*
 * Converts the catalog between a serialized field tree and three plain vectors. Deserialize and
 * ToFields use the same keys, so a key changed in one has to change in the other, or the round
 * trip loses that text.
 */
#include "ResourceInfo.h"

namespace QuonCore::Resource {

// Appends without clearing, so it expects a freshly made object; a second call would add the
// entries again.
void ResourceInfo::Deserialize(const Engine::SerializedValue& fields) {
  for (const auto& p : fields["prefabInfos"].items()) {
    prefabInfos.push_back({p["fullPath"].AsString(), p["bundleName"].AsString(), p["prefabName"].AsString()});
  }
  for (const auto& f : fields["fontInfos"].items()) fontInfos.push_back({f["path"].AsString(), f["lang"].AsString()});
  for (const auto& a : fields["spriteAtlasInfos"].items()) {
    spriteAtlasInfos.push_back({a["path"].AsString(), a["name"].AsString(), a["lang"].AsString()});
  }
}

Engine::SerializedValue ResourceInfo::ToFields() const {
  using V = Engine::SerializedValue;
  // Vector order is kept on purpose: UpdateSettings takes the first prefab entry for a path and
  // the first font for a language.
  V::Array prefabs, fonts, atlases;
  for (const auto& p : prefabInfos) {
    prefabs.push_back(V::MakeObject({{"fullPath", V::String(p.fullPath)},
                                     {"bundleName", V::String(p.bundleName)},
                                     {"prefabName", V::String(p.prefabName)}}));
  }
  for (const auto& f : fontInfos) {
    fonts.push_back(V::MakeObject({{"path", V::String(f.path)}, {"lang", V::String(f.lang)}}));
  }
  for (const auto& a : spriteAtlasInfos) {
    atlases.push_back(
        V::MakeObject({{"path", V::String(a.path)}, {"name", V::String(a.name)}, {"lang", V::String(a.lang)}}));
  }
  return V::MakeObject({{"prefabInfos", V::MakeArray(std::move(prefabs))},
                        {"fontInfos", V::MakeArray(std::move(fonts))},
                        {"spriteAtlasInfos", V::MakeArray(std::move(atlases))}});
}

}  // namespace QuonCore::Resource
