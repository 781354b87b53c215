#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace QuonCore::Resource {

class DataYfs;

// Holds the one open script archive and serves the Lua module loader and the
// scripts' schema requests from it. Main thread only.
class ScriptLoader {
 public:
  using Bytes = std::vector<uint8_t>;

  static bool IsYfsLoaded();
  // Replaces the open archive with the one at `path` (a plain or package file); none
  // stays open when the file is missing or damaged (the reason is logged).
  static void LoadYfs(const std::string& path);
  static void Release();

  // The module loader: entry "a/b/c.lua" for module "a.b.c"; none for an empty name.
  static std::optional<Bytes> GetLuaScript(const std::string& name);
  static std::optional<Bytes> ReleaseLoader(const std::string& name);
  // GetLuaScript without the copy: the entry's bytes inside the open archive, valid
  // until it is released or replaced.
  static std::optional<std::span<const uint8_t>> LuaScriptView(const std::string& name);
  // The entry a module lies in: every "." becomes "/" (so no ".." step is left), then
  // ".lua" ("a.b.c" -> "a/b/c.lua"). Also the module's chunk name, so errors name the file.
  static std::string LuaEntryName(const std::string& name);
  // Entry "proto/<name>"; none for an empty name.
  static std::optional<Bytes> GetProtobuffer(const std::string& name);
  // A whole plain file read in 1024-byte pieces; none when it does not exist.
  static std::optional<Bytes> ReadFile(const std::string& filePath);
};

}  // namespace QuonCore::Resource
