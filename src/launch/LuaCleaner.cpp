#include "LuaCleaner.h"

#include "scriptapi/ResourceApi.h"

namespace QuonCore {

// The resource API keeps one script callback per kind of load result; each holds a Lua
// function, which must go before the runtime does.
void LuaCleaner::Clean() {
  Api::ResourceApi::SetLoadCallback(nullptr);
  Api::ResourceApi::SetLoadAllCallback(nullptr);
  Api::ResourceApi::SetLoadAtlasCallback(nullptr);
}

}  // namespace QuonCore
