/*
 * Binds the language API to Lua as one static class whose table entries forward to the native
 * LanguageApi. Plain calls are bound directly, while the three callback setters first receive the
 * Lua function as a std::function. Two of them wrap it in a lambda, because the native callbacks
 * take their optional data by const reference and the script-facing signatures take it by value.
 */
#include "LuaLanguageApi.h"

#include <optional>
#include <string>
#include <vector>

#include "LanguageApi.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaLanguageApi(QuonLua::LuaEnv& env) {
  // The stored callbacks hold their Lua functions until replaced or cleared (nil).
  QuonLua::LuaStaticClass(env, "QuonCore.Api.LanguageApi")
      .Function("SetLan", &LanguageApi::SetLan)
      .Function("GetLan", &LanguageApi::GetLan)
      // callback(success, itype)
      .Function(
          "SetLoadCollectionCallback",
          [](std::function<void(bool, int32_t)> action) { LanguageApi::SetLoadCollectionCallback(std::move(action)); })
      // callback(success, ukey, content)
      .Function("SetLoadContentCallback",
                [](std::function<void(bool, uint64_t, std::optional<std::string>)> action) {
                  // An empty function must be turned into nullptr before wrapping. The lambda
                  // below always makes a non-empty callback, so without this test nil would not
                  // clear anything, and a later call would invoke an empty std::function, which
                  // throws.
                  if (!action) return LanguageApi::SetLoadContentCallback(nullptr);
                  LanguageApi::SetLoadContentCallback(
                      [action = std::move(action)](bool ok, uint64_t key, const std::optional<std::string>& content) {
                        action(ok, key, content);
                      });
                })
      // callback(prefabPath, lanTypes)
      .Function("SetLoadPrefabDependentTypesCallback",
                [](std::function<void(std::string, std::optional<std::vector<int32_t>>)> action) {
                  // Clears for the same reason as the content callback above.
                  if (!action) return LanguageApi::SetLoadPrefabDependentTypesCallback(nullptr);
                  LanguageApi::SetLoadPrefabDependentTypesCallback(
                      [action = std::move(action)](const std::string& path,
                                                   const std::optional<std::vector<int32_t>>& types) {
                        // The list stays optional on its way through, so an absent list is not
                        // confused with an empty one.
                        action(path, types);
                      });
                })
      .Function("LoadCollection", &LanguageApi::LoadCollection)
      .Function("GetContentAsync", &LanguageApi::GetContentAsync)
      .Function("GetDependentTextCollection", &LanguageApi::GetDependentTextCollection)
      .Function("IsCollectionLoaded", &LanguageApi::IsCollectionLoaded)
      .Function("GetContent", &LanguageApi::GetContent);
}

}  // namespace QuonCore::Api
