// Content lists as the content server sends them: any bytes read as a list never
// crash, and a table written out and read back holds the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/BundleFileTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using QuonCore::Resource::BundleFileTable;
  BundleFileTable table;
  BundleFileTable::Parse(std::string(reinterpret_cast<const char*>(data), size), table);
  BundleFileTable again;
  BundleFileTable::Parse(BundleFileTable::ToString(table), again);
  // A digest read from a line holds no comma, so only an entry with an empty path and
  // digest (a line of one ",") can fail to come back; everything else must.
  for (const auto& info : table) {
    if (info.fPath.empty() && info.md5.empty()) continue;
    const auto* back = again.Find(info.fPath);
    if (!back || back->md5 != info.md5) std::abort();
  }
  return 0;
}
