/*
 * Binds the localised text service to Lua as one static class. Requests and results travel apart:
 * a script stores a callback of the matching kind first, then asks for a collection, a text or a
 * template's collection types, and the answer arrives through that callback. The two callbacks
 * that carry optional values are wrapped in small adapting lambdas. IsCollectionLoaded and
 * GetContent answer the caller directly.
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
  const QuonLua::LuaParam itype{"itype", "the text type, whose collection holds the keys from itype * 100000000 on"};
  // For example, key 300000012 gives 300000012 // 100000000 = 3, so its text is in collection 3,
  // whose keys start at 300000000.
  const QuonLua::LuaParam ukey{"ukey", "a text key; its collection type is ukey // 100000000"};
  // One callback of a kind serves all requests of that kind, so the type, key or path handed back
  // is what tells a script which request was answered.
  QuonLua::LuaStaticClass(env, "QuonCore.Api.LanguageApi",
                          "Localised texts by key, in collections loaded per language; each kind of asynchronous "
                          "result goes to one stored callback")
      .Function("SetLan", &LanguageApi::SetLan,
                {"Sets the language; another code than the current one drops the loaded collections",
                 {{"slan", "the language code"}}})
      .Function("GetLan", &LanguageApi::GetLan, {"The current language code; nil before SetLan"})
      .Function(
          "SetLoadCollectionCallback",
          [](std::function<void(bool, int32_t)> action) { LanguageApi::SetLoadCollectionCallback(std::move(action)); },
          {"Sets the function told the result of each LoadCollection",
           {{"action", "nil clears it", {}, {"success", "itype"}}}})
      .Function("SetLoadContentCallback",
                [](std::function<void(bool, uint64_t, std::optional<std::string>)> action) {
                  // An empty function must be caught here: wrapped in the lambda below it would
                  // look like a set callback, and calling it would throw std::bad_function_call.
                  // SetLoadCollectionCallback needs no such test because it passes the function on
                  // unwrapped, so empty stays empty.
                  if (!action) return LanguageApi::SetLoadContentCallback(nullptr);
                  // The closure takes over the function, so the Lua function behind it lives as
                  // long as the stored callback does.
                  LanguageApi::SetLoadContentCallback(
                      [action = std::move(action)](bool ok, uint64_t key, const std::optional<std::string>& content) {
                        // The text is copied into the function's by-value parameter, so the
                        // script's side does not depend on the caller's string.
                        action(ok, key, content);
                      });
                },
                {"Sets the function told the result of each GetContentAsync",
                 {{"action",
                   "told whether the collection loaded, the key and its text (nil when absent); nil clears it",
                   {},
                   {"success", "ukey", "content"}}}})
      .Function("SetLoadPrefabDependentTypesCallback",
                [](std::function<void(std::string, std::optional<std::vector<int32_t>>)> action) {
                  // The same test as for the content callback: nil has to arrive as an empty
                  // callback, not as a wrapper around nothing.
                  if (!action) return LanguageApi::SetLoadPrefabDependentTypesCallback(nullptr);
                  LanguageApi::SetLoadPrefabDependentTypesCallback(
                      [action = std::move(action)](const std::string& path,
                                                   const std::optional<std::vector<int32_t>>& types) {
                        // A missing list and an empty one stay different: no value means the
                        // template is not in the manifest, an empty vector means it has an entry
                        // without types.
                        action(path, types);
                      });
                },
                {"Sets the function told the result of each GetDependentTextCollection",
                 {{"action",
                   "told the template path and its collection types (nil when not in the manifest); nil clears it",
                   {},
                   {"prefabPath", "lanTypes"}}}})
      .Function("LoadCollection", &LanguageApi::LoadCollection,
                {"Loads a collection of the current language; the result goes to the collection callback (at once "
                 "when loaded or failed before)",
                 {itype}})
      .Function("GetContentAsync", &LanguageApi::GetContentAsync,
                {"Loads the key's collection if needed and sends its text to the content callback", {ukey}})
      .Function("GetDependentTextCollection", &LanguageApi::GetDependentTextCollection,
                {"Looks up the collection types an object template's texts use; the result goes to the dependent "
                 "types callback",
                 {{"prefabPath", "the template's resource path"}}})
      .Function("IsCollectionLoaded", &LanguageApi::IsCollectionLoaded,
                {"Whether the collection was loaded or failed to load for the current language", {itype}})
      .Function("GetContent", &LanguageApi::GetContent,
                {"The key's text; nil when its collection is not loaded or the key is absent", {ukey}});
}

}  // namespace QuonCore::Api
