/*
 * Keeps one script archive in a file-wide pointer and answers lookups by entry name from it.
 * LoadYfs sets the archive; before that, or after Release, a lookup logs an error and finds
 * nothing. Module and schema names are first turned into entry names; EntryView then yields the
 * bytes in place, and Entry copies them for callers that need them to outlast the archive.
 * ReadFile stands apart and reads plain files, with no archive needed.
 */
#include "ScriptLoader.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "diagnostics/Debuger.h"
#include "storage/DataYfs.h"
#include "storage/IOUtils.h"

namespace QuonCore::Resource {
namespace {

std::unique_ptr<DataYfs> scriptFile;
const char* const kNotLoaded = "脚本压缩包没有加载";

std::optional<std::span<const uint8_t>> EntryView(const std::string& entryName) {
  if (!scriptFile) {
    Util::Debuger::LogError(kNotLoaded);
    return std::nullopt;
  }
  try {
    const DataYfs::FileInfo* info = scriptFile->fileInfos().Find(entryName);
    // An unknown name is no error and stays unlogged; the caller just gets none.
    if (!info) return std::nullopt;
    return scriptFile->Slice(*info);
  } catch (const std::exception& e) {
    // An entry reaching past the body: the archive is damaged, the entry unreadable.
    Util::Debuger::LogError(std::string("ScriptLoader ") + entryName + ": " + e.what());
    return std::nullopt;
  }
}

std::optional<ScriptLoader::Bytes> Entry(const std::string& entryName) {
  const auto bytes = EntryView(entryName);
  if (!bytes) return std::nullopt;
  return ScriptLoader::Bytes(bytes->begin(), bytes->end());
}

}  // namespace

bool ScriptLoader::IsYfsLoaded() { return scriptFile != nullptr; }

void ScriptLoader::LoadYfs(const std::string& path) {
  // Released first, so a file that cannot be read leaves no archive open; spans handed out by
  // LuaScriptView end here.
  Release();
  auto bytes = Util::IOUtils::GetBinaryAsset(path);
  if (!bytes) return;
  scriptFile = DataYfs::Load(std::span<uint8_t>(bytes->data(), bytes->size()));
}

void ScriptLoader::Release() {
  if (scriptFile) scriptFile->Dispose();
  scriptFile.reset();
}

std::optional<ScriptLoader::Bytes> ScriptLoader::GetLuaScript(const std::string& name) {
  if (name.empty()) return std::nullopt;
  return ReleaseLoader(name);
}

std::optional<ScriptLoader::Bytes> ScriptLoader::ReleaseLoader(const std::string& name) {
  return Entry(LuaEntryName(name));
}

std::optional<std::span<const uint8_t>> ScriptLoader::LuaScriptView(const std::string& name) {
  if (name.empty()) return std::nullopt;
  return EntryView(LuaEntryName(name));
}

std::string ScriptLoader::LuaEntryName(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '.', '/');
  return path + ".lua";
}

std::optional<ScriptLoader::Bytes> ScriptLoader::GetProtobuffer(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // Unlike in module names, dots stay: "login.pb" becomes "proto/login.pb".
  return Entry("proto/" + name);
}

std::optional<ScriptLoader::Bytes> ScriptLoader::ReadFile(const std::string& filePath) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(filePath, ec)) return std::nullopt;
  std::FILE* f = std::fopen(filePath.c_str(), "rb");
  if (!f) return std::nullopt;
  // The size is just a first guess. A 2500-byte file arrives as 1024, 1024 and 452 bytes; growth
  // is met in the loop, and the last resize cuts the zero tail left when the file shrank.
  Bytes data(static_cast<size_t>(std::filesystem::file_size(filePath, ec)));
  uint8_t buffer[1024];
  size_t offset = 0, n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    if (offset + n > data.size()) data.resize(offset + n);  // the file grew while read
    std::copy(buffer, buffer + n, data.begin() + static_cast<std::ptrdiff_t>(offset));
    offset += n;
  }
  std::fclose(f);
  data.resize(offset);
  return data;
}

}  // namespace QuonCore::Resource
