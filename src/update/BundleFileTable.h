#pragma once
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

namespace QuonCore::Resource {

// One line of a content list: the file's path below the update tree and its digest as
// written. `size` is an optional third field (bytes), read for the free-space check.
struct BundleFileInfo {
  std::string fPath;
  std::string md5;
  int64_t size = -1;
};

// A map from path to BundleFileInfo that keeps the order in which paths first came;
// setting a known path replaces its entry in place.
class BundleFileTable {
 public:
  void Set(const BundleFileInfo& info);
  const BundleFileInfo* Find(const std::string& path) const;
  bool Contains(const std::string& path) const { return index_.count(path) != 0; }
  bool Remove(const std::string& path);
  void Clear();
  size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }
  void reserve(size_t n) { index_.reserve(n); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // The list format: CR LF lines (a lone LF ends none), empty lines skipped, fields split
  // at every ","; path and digest from the first two, a third read as the size when it
  // is a number; lines of fewer than two fields skipped. None or empty text adds nothing.
  static void Parse(const std::optional<std::string>& text, BundleFileTable& table);
  // Every entry as path "," digest CR LF, in table order.
  static std::string ToString(const BundleFileTable& table);

 private:
  std::list<BundleFileInfo> entries_;
  std::unordered_map<std::string, std::list<BundleFileInfo>::iterator> index_;
};

}  // namespace QuonCore::Resource
