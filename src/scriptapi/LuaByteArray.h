#pragma once
// ByteArray across the Lua boundary: scripts see its raw bytes as a Lua string, so a
// byte buffer passes from one framework call to another without conversion to text.
#include <algorithm>

#include "lua/LuaStack.h"
#include "network/ByteArray.h"

namespace QuonLua {

template <>
struct LuaType<QuonCore::ByteArray> {
  static constexpr const char* kLuaName = "string";
  static QuonCore::ByteArray Check(lua_State* L, int index) {
    return QuonCore::ByteArray(LuaType<std::vector<uint8_t>>::Check(L, index), false);
  }
  // The valid bytes (`length` of `data`, never past its end).
  static int Push(lua_State* L, const QuonCore::ByteArray& value) {
    const size_t n = std::min(static_cast<size_t>(std::max(value.length, 0)), value.data.size());
    lua_pushlstring(L, reinterpret_cast<const char*>(value.data.data()), n);
    return 1;
  }
};

}  // namespace QuonLua
