#pragma once

namespace QuonCore {

// Drops the Lua callbacks framework objects still hold, before the runtime goes.
class LuaCleaner {
 public:
  static void Clean();
};

}  // namespace QuonCore
