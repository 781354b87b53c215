#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace QuonCore::Api {

// Localised texts for the scripts. Each kind of asynchronous result goes to one stored
// script callback (replaced by the next setter, cleared by passing none). Main thread.
class LanguageApi {
 public:
  using CollectionCallback = std::function<void(bool success, int32_t itype)>;
  using ContentCallback = std::function<void(bool success, uint64_t ukey, const std::optional<std::string>& content)>;
  using TypesCallback =
      std::function<void(const std::string& prefabPath, const std::optional<std::vector<int32_t>>& lanTypes)>;

  static void SetLan(const std::string& slan);
  static std::optional<std::string> GetLan();
  static void SetLoadCollectionCallback(CollectionCallback action);
  static void SetLoadContentCallback(ContentCallback action);
  static void SetLoadPrefabDependentTypesCallback(TypesCallback action);
  static void LoadCollection(int32_t itype);
  static void GetContentAsync(uint64_t ukey);
  static void GetDependentTextCollection(const std::string& prefabPath);
  static bool IsCollectionLoaded(int32_t itype);
  static std::optional<std::string> GetContent(uint64_t ukey);

 private:
  static void OnCollectionLoaded(bool success, int32_t itype);
  static void OnLoadContent(bool success, uint64_t ukey, const std::optional<std::string>& content);
  static void OnGetDependentTextCollection(const std::string& prefabPath,
                                           const std::optional<std::vector<int32_t>>& lanTypes);
};

}  // namespace QuonCore::Api
