/*
 * Deserialises both lists from template fields, then uses only the variant list at start-up.
 */
#include "ShaderCollector.h"

#include "engine/assets/ObjectTemplate.h"

void ShaderCollector::RegisterType() {
  Engine::ComponentTypes::Register<ShaderCollector>(
      kTypeName, [](ShaderCollector& c, const Engine::SerializedValue& fields, const Engine::InstanceRefs&) {
        // Emptied first, so applying the fields again replaces the entries instead of doubling
        // them.
        c.Shaders.clear();
        c.ShaderVariants.clear();
        for (const auto& v : fields["Shaders"].items()) c.Shaders.push_back(v.assetAs<Engine::Shader>());
        for (const auto& v : fields["ShaderVariants"].items()) {
          c.ShaderVariants.push_back(v.assetAs<Engine::ShaderVariantCollection>());
        }
      });
}

void ShaderCollector::Start() {
  for (const auto& collection : ShaderVariants) {
    // Entries are stored unchecked by the reader, so null ones are skipped.
    if (collection) collection->WarmUp();
  }
  Engine::Shader::WarmupAllShaders();
}
