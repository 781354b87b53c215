#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Notices edits of the Lua files under a folder by comparing their modification times
// and sizes between looks; a look walks the folder once. Main thread only.
class ScriptWatcher {
 public:
  // Takes the folder's current files as the starting point.
  explicit ScriptWatcher(std::string root);

  // The ".lua" files added, changed or removed since the last look (full paths, sorted).
  std::vector<std::string> Changed();

 private:
  struct Stamp {
    std::filesystem::file_time_type time;
    std::uintmax_t size = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::map<std::string, Stamp> Scan() const;

  std::string root_;
  std::map<std::string, Stamp> files_;
};
