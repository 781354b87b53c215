#pragma once
#include <map>
#include <mutex>
#include <string>
#include <variant>

namespace Engine {

// Small key-value store of ints, floats and strings, saved as JSON in one file.
// Thread-safe. Save writes a temporary file and renames it over the old one.
class Preferences {
 public:
  void Open(const std::string& path);  // loads the file if present; empty path keeps it in memory

  void SetInt(const std::string& key, int value);
  int GetInt(const std::string& key, int fallback = 0) const;
  void SetFloat(const std::string& key, float value);
  float GetFloat(const std::string& key, float fallback = 0) const;
  void SetString(const std::string& key, const std::string& value);
  std::string GetString(const std::string& key, const std::string& fallback = "") const;
  bool HasKey(const std::string& key) const;
  void DeleteKey(const std::string& key);
  void DeleteAll();
  bool Save();

 private:
  using Value = std::variant<int, float, std::string>;
  mutable std::mutex mutex_;
  std::map<std::string, Value> values_;
  std::string path_;
  bool dirty_ = false;
};

}  // namespace Engine
