/*
 * Finds edited scripts by comparing a fresh snapshot of the folder with the one kept from the
 * previous call.
 */
#include "ScriptWatcher.h"

#include <algorithm>
#include <utility>

// root_ is declared before files_, so it is already set when Scan() reads it here.
ScriptWatcher::ScriptWatcher(std::string root) : root_(std::move(root)), files_(Scan()) {}

std::map<std::string, ScriptWatcher::Stamp> ScriptWatcher::Scan() const {
  std::map<std::string, Stamp> files;
  std::error_code ec;
  // A file that goes while the walk passes it is simply not seen this time.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".lua" || !it->is_regular_file(ec)) continue;
    Stamp stamp;
    stamp.time = it->last_write_time(ec);
    // Skips just this file: the next successful increment clears ec, so the walk goes on.
    if (ec) continue;
    stamp.size = it->file_size(ec);
    if (ec) continue;
    files.emplace(it->path().string(), stamp);
  }
  return files;
}

std::vector<std::string> ScriptWatcher::Changed() {
  std::map<std::string, Stamp> now = Scan();
  std::vector<std::string> changed;
  for (const auto& [path, stamp] : now) {
    auto before = files_.find(path);
    if (before == files_.end() || !(before->second == stamp)) changed.push_back(path);
  }
  for (const auto& [path, stamp] : files_)
    if (!now.contains(path)) changed.push_back(path);
  std::sort(changed.begin(), changed.end());
  // The new snapshot becomes the baseline, so a change reported now is not reported again next
  // time.
  files_ = std::move(now);
  return changed;
}
