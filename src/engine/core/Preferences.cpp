/*
 * Keeps typed values in a map in memory and moves them to and from one JSON object. Open replaces
 * the contents from disk, setters and deletions touch only the map and its dirty flag, and Save
 * writes the whole map when something changed. Each method holds the mutex for its full length,
 * file access included, so a slow disk delays other callers.
 */
#include "Preferences.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Log.h"
#include "engine/files/AtomicFile.h"

namespace Engine {

void Preferences::Open(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_ = path;
  values_.clear();
  if (path.empty()) return;
  std::ifstream in(path);
  if (!in) return;
  // The `false` makes a syntax error yield a discarded value instead of an exception; the store
  // then stays empty.
  auto doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    Log::Warning("Preferences: ignoring unreadable file " + path);
    return;
  }
  for (auto& [key, v] : doc.items()) {
    // The JSON number form picks the stored type: 3 loads as int, 3.0 as float. Booleans, nulls,
    // arrays and nested objects are dropped.
    if (v.is_number_integer())
      values_[key] = v.get<int>();
    else if (v.is_number_float())
      values_[key] = v.get<float>();
    else if (v.is_string())
      values_[key] = v.get<std::string>();
  }
}

void Preferences::SetInt(const std::string& key, int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = value;
  dirty_ = true;
}

int Preferences::GetInt(const std::string& key, int fallback) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* v = std::get_if<int>(&it->second)) return *v;
  return fallback;
}

void Preferences::SetFloat(const std::string& key, float value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = value;
  dirty_ = true;
}

float Preferences::GetFloat(const std::string& key, float fallback) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  // Types are not converted: after SetInt(key, 3) this returns the fallback, not 3.0.
  if (auto* v = std::get_if<float>(&it->second)) return *v;
  return fallback;
}

void Preferences::SetString(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  values_[key] = value;
  dirty_ = true;
}

std::string Preferences::GetString(const std::string& key, const std::string& fallback) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  return fallback;
}

bool Preferences::HasKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_.count(key) != 0;
}

void Preferences::DeleteKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Deleting an absent key does not set the flag, so it causes no file write.
  dirty_ |= values_.erase(key) != 0;
}

void Preferences::DeleteAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  dirty_ |= !values_.empty();
  values_.clear();
}

bool Preferences::Save() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Having nothing to write counts as success, as does a store kept in memory.
  if (path_.empty() || !dirty_) return true;
  nlohmann::json doc = nlohmann::json::object();
  // visit passes each value in its stored type, so ints and floats stay distinct in the file and
  // reload as they were.
  for (const auto& entry : values_) std::visit([&](const auto& x) { doc[entry.first] = x; }, entry.second);
  std::error_code ec;
  // `ec` keeps a folder error from throwing; the write below decides the result.
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  const std::string text = doc.dump(1);
  std::string error;
  if (!WriteFileReplacing(path_, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error)) {
    Log::Error("Preferences: cannot replace " + path_ + ": " + error);
    return false;
  }
  // Cleared only after a successful write, so a failed Save can be tried again.
  dirty_ = false;
  return true;
}

}  // namespace Engine
