/*
 * Copies the serialized manifest into dataList in stored order, keeping repeated paths as separate
 * entries.
 */
#include "LanguageManifest.h"

#include <algorithm>

namespace QuonCore::MultiLanguage {

void LanguageManifest::Deserialize(const Engine::SerializedValue& fields) {
  for (const auto& item : fields["dataList"].items()) {
    LanguageManifestItem m;
    m.prefabPath = item["prefabPath"].AsString();
    for (const auto& t : item["dependentTypes"].items()) {
      // Clamped before narrowing, so 3000000000 becomes 2147483647 instead of wrapping to a
      // negative type.
      m.dependentTypes.push_back(static_cast<int32_t>(std::clamp<int64_t>(t.AsInt(0), INT32_MIN, INT32_MAX)));
    }
    dataList.push_back(std::move(m));
  }
}

}  // namespace QuonCore::MultiLanguage
