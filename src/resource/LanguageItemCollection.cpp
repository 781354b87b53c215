/*
 * Fills a text collection from its serialized fields, passing both bounds and every item id
 * through one key reader that accepts integers or decimal text.
 */
#include "LanguageItemCollection.h"

#include <charconv>

namespace QuonCore::MultiLanguage {

uint64_t ReadLanguageKey(const Engine::SerializedValue& value) {
  if (value.kind() == Engine::SerializedValue::Kind::Int) {
    const int64_t v = value.AsInt(0);
    return v < 0 ? 0 : static_cast<uint64_t>(v);
  }
  const std::string& text = value.AsString();
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must parse and fit 64 bits, so "12a", "-5", empty text and an overflowing
  // number all give 0.
  return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

void LanguageItemCollection::Deserialize(const Engine::SerializedValue& fields) {
  minKey = ReadLanguageKey(fields["minKey"]);
  maxKey = ReadLanguageKey(fields["maxKey"]);
  for (const auto& item : fields["listItem"].items()) {
    listItem.push_back({ReadLanguageKey(item["id"]), item["content"].AsString()});
  }
}

}  // namespace QuonCore::MultiLanguage
