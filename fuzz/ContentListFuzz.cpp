// Content lists as the content server sends them: any bytes read as a list never
// crash, and a table written out and read back holds the same entries. The signature
// check and the content-path rule take the same bytes; no such input passes the check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/AssetBundleUpdateMgr.h"
#include "update/BundleFileTable.h"
#include "update/PatchSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using QuonCore::Resource::AssetBundleUpdateMgr;
  using QuonCore::Resource::BundleFileTable;
  const std::string text(reinterpret_cast<const char*>(data), size);
  BundleFileTable table;
  BundleFileTable::Parse(text, table);
  BundleFileTable again;
  BundleFileTable::Parse(BundleFileTable::ToString(table), again);
  // A digest read from a line holds no comma, so only an entry with an empty path and
  // digest (a line of one ",") can fail to come back; everything else must.
  for (const auto& info : table) {
    AssetBundleUpdateMgr::IsContentPath(info.fPath);
    if (info.fPath.empty() && info.md5.empty()) continue;
    const auto* back = again.Find(info.fPath);
    if (!back || back->md5 != info.md5) std::abort();
  }
  // A key no fuzzer input was signed with.
  static const std::vector<std::string> keys = {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"};
  std::string why;
  if (PatchSignature::VerifiedContentList(keys, text, why)) std::abort();
  return 0;
}
