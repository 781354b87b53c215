/*
 * Stores content-list entries in a list that keeps arrival order, with a hash index from path to
 * list iterator for lookup. Parse feeds each usable line through Set, so a later line for a known
 * path wins but keeps the first one's place. ToString writes path and digest only, so sizes do not
 * survive a round trip. A change that adds or drops an entry must touch both containers, because
 * the index points into the list.
 */
#include "BundleFileTable.h"

#include <string_view>
#include <vector>

namespace QuonCore::Resource {

namespace {

// Takes digits only, at most 18: the largest such value, 999999999999999999, fits int64_t, so the
// loop cannot overflow. A sign or a space yields none.
std::optional<int64_t> ParseSize(std::string_view field) {
  if (field.empty() || field.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

void BundleFileTable::Set(const BundleFileInfo& info) {
  if (auto it = index_.find(info.fPath); it != index_.end()) {
    *it->second = info;
    return;
  }
  entries_.push_back(info);
  // List iterators stay valid while other entries come and go, so the index can keep them.
  index_.emplace(info.fPath, std::prev(entries_.end()));
}

const BundleFileInfo* BundleFileTable::Find(const std::string& path) const {
  auto it = index_.find(path);
  return it == index_.end() ? nullptr : &*it->second;
}

bool BundleFileTable::Remove(const std::string& path) {
  auto it = index_.find(path);
  if (it == index_.end()) return false;
  // The list goes first, while the index entry still holds the iterator.
  entries_.erase(it->second);
  index_.erase(it);
  return true;
}

void BundleFileTable::Clear() {
  entries_.clear();
  index_.clear();
}

void BundleFileTable::Parse(const std::optional<std::string>& text, BundleFileTable& table) {
  if (!text || text->empty()) return;
  const std::string& t = *text;
  size_t start = 0;
  // With "a,b\r\n" the second pass starts at 5, the text's size, and finds an empty line, which is
  // skipped; start then becomes 7 and the loop ends.
  while (start <= t.size()) {
    size_t end = t.find("\r\n", start);
    if (end == std::string::npos) end = t.size();
    const std::string_view line(t.data() + start, end - start);
    start = end + 2;
    if (line.empty()) continue;
    std::vector<std::string_view> fields;
    for (size_t at = 0;;) {
      const size_t comma = line.find(',', at);
      fields.push_back(line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
      if (comma == std::string_view::npos) break;
      at = comma + 1;
    }
    if (fields.size() < 2) continue;
    BundleFileInfo info{std::string(fields[0]), std::string(fields[1])};
    if (fields.size() > 2) info.size = ParseSize(fields[2]).value_or(-1);
    table.Set(info);
  }
}

std::string BundleFileTable::ToString(const BundleFileTable& table) {
  std::string out;
  for (const auto& info : table) out += info.fPath + "," + info.md5 + "\r\n";
  return out;
}

}  // namespace QuonCore::Resource
