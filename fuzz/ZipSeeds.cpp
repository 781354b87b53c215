// Writes the seed corpus of fuzz_ZipExtract into the folder given: small valid zips, so
// the fuzzer starts from archives the extractor takes (nested folders, empty entries, a
// stored and a deflated entry, an entry named like a temporary file, also below a folder
// whose name is not UTF-8, a symbolic link, one path spelled twice) instead of
// searching for the zip format from nothing.
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string name;  // a trailing "/" makes a folder entry
  std::string bytes;
  zip_int32_t method = ZIP_CM_DEFLATE;
  zip_flags_t encoding = ZIP_FL_ENC_UTF_8;
  bool link = false;  // Unix attributes of a symbolic link whose target is `bytes`
};

bool Write(const std::string& path, const std::vector<Entry>& entries) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) return false;
  for (const Entry& e : entries) {
    if (!e.name.empty() && e.name.back() == '/') {
      if (zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) return zip_discard(archive), false;
      continue;
    }
    // The buffer is read at zip_close; the entries outlive it.
    zip_source_t* source = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
    const zip_int64_t index = source ? zip_file_add(archive, e.name.c_str(), source, e.encoding) : -1;
    if (index < 0) {
      if (source) zip_source_free(source);
      zip_discard(archive);
      return false;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), e.method, 0);
    if (e.link) {
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(0120777) << 16);
    }
  }
  return zip_close(archive) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  const std::string text = "local x = 1\nreturn x\n";
  std::string repetitive;
  for (int i = 0; i < 64; ++i) repetitive += "AssetBundle/ui.bundle,0123456789ABCDEF0123456789ABCDEF\r\n";
  const std::vector<std::pair<std::string, std::vector<Entry>>> seeds = {
      {"stored", {{"a.txt", text, ZIP_CM_STORE}}},
      {"deflated", {{"Android/Update/diffAb.list", repetitive, ZIP_CM_DEFLATE}}},
      {"nested", {{"Android/", ""}, {"Android/AssetBundle/", ""}, {"Android/AssetBundle/x.bundle", text}}},
      {"empty-entries", {{"empty.txt", "", ZIP_CM_STORE}, {"empty-folder/", ""}, {"z/empty.bin", "", ZIP_CM_DEFLATE}}},
      {"mixed", {{"patch.yfs", repetitive, ZIP_CM_STORE}, {"sub/dir/b.lua", text, ZIP_CM_DEFLATE}}},
      {"temporary-name", {{".qx1-0", text, ZIP_CM_STORE}, {"d/.qx22-3", text, ZIP_CM_DEFLATE}}},
      {"link", {{"a.txt", text, ZIP_CM_STORE}, {"l", "a.txt", ZIP_CM_STORE, ZIP_FL_ENC_UTF_8, true}}},
      {"same-path", {{"d/a.txt", text, ZIP_CM_STORE}, {"d/./a.txt", text, ZIP_CM_STORE}}},
      // Not UTF-8: read back through the encoding guess, the folder's name changes.
      {"cp437-name", {{"Anl\x8c/.qx0-0", text, ZIP_CM_STORE, ZIP_FL_ENC_CP437}}},
  };
  for (const auto& [name, entries] : seeds) {
    if (!Write(dir + "/" + name + ".zip", entries)) {
      std::fprintf(stderr, "cannot write the seed %s\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
