#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"

namespace QuonCore::MultiLanguage {

struct LanguageItem {
  uint64_t id = 0;
  std::string content;
};

// The texts of one type and language (data asset type "LanguageItemCollection"):
// fields "minKey", "maxKey" and "listItem" (array of {"id", "content"}, ascending ids).
// Keys above 2^63 are stored as decimal texts.
class LanguageItemCollection : public Engine::DataAsset {
 public:
  static constexpr const char* kTypeName = "LanguageItemCollection";
  uint64_t minKey = 0;
  uint64_t maxKey = 0;
  std::vector<LanguageItem> listItem;

 protected:
  void Deserialize(const Engine::SerializedValue& fields) override;
};

// A key as stored: a non-negative integer or its decimal text; 0 otherwise.
uint64_t ReadLanguageKey(const Engine::SerializedValue& value);

}  // namespace QuonCore::MultiLanguage
