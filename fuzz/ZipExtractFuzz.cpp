// Zip extraction of arbitrary bytes: it must not crash, must give one of the known
// result codes, must write nothing outside its folder nor leave temporary files, and
// must write no more than the entries' declared sizes add up to.
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/core/Log.h"
#include "storage/IOUtils.h"
#include "storage/ZipExtractor.h"

namespace fs = std::filesystem;
using QuonCore::Util::ZipExtractor;

namespace {

struct Box {
  fs::path base;  // everything the run may touch lies below it
  fs::path zip;
  fs::path out;  // deep below base, so ".." chains stay inside base and are seen
};

// Never destroyed: the exit handler below still needs it.
const Box& TheBox() {
  static const Box* box = [] {
    std::string pattern = (fs::temp_directory_path() / "quon-zipfuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    auto* b = new Box;
    b->base = pattern;
    b->zip = b->base / "in.zip";
    b->out = b->base;
    for (int i = 0; i < 24; ++i) b->out /= "d" + std::to_string(i);
    b->out /= "out";
    fs::create_directories(b->out);
    Engine::Log::SetConsoleEnabled(false);  // every damaged input logs an error
    std::atexit([] { fs::remove_all(TheBox().base); });
    return b;
  }();
  return *box;
}

bool Below(const fs::path& p, const fs::path& root) {
  const std::string s = p.string(), r = root.string() + "/";
  return s.compare(0, r.size(), r) == 0;
}

[[noreturn]] void Fail(const char* what, const fs::path& p) {
  std::fprintf(stderr, "%s: %s\n", what, p.c_str());
  std::abort();
}

// The paths below the folder that the archive's own entries name, as the extractor maps them.
std::set<std::string> EntryPaths(const fs::path& zipPath) {
  std::set<std::string> paths;
  int code = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY, &code);
  if (!archive) return paths;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    // Decoded as the extractor decodes it (the encoding guess), not raw: a CP437 name
    // becomes UTF-8 on disk.
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    bool isFolder = false;
    if (!name) continue;
    if (auto relative = ZipExtractor::RelativeEntryPath(name, isFolder)) paths.insert(*relative);
  }
  zip_discard(archive);
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Box& box = TheBox();
  {
    std::ofstream file(box.zip, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Every other input goes into a folder the extraction creates, where new files are
  // written in place rather than staged.
  if (size % 2 == 1) fs::remove_all(box.out);
  // The size an install checks free space against must cover what extraction writes.
  const auto declared = QuonCore::Util::IOUtils::ZipUnpackedSize(box.zip.string());
  const auto result = QuonCore::Util::IOUtils::ExtractZip(box.zip.string(), box.out.string());
  if (static_cast<int32_t>(result) < 0 || static_cast<int32_t>(result) > 9) std::abort();
  if (result == QuonCore::Resource::ResourceOperationError::None) {
    if (!declared) Fail("extracted a zip whose size cannot be read", box.zip);
    uint64_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(box.out)) {
      if (entry.is_regular_file()) written += entry.file_size();
    }
    if (written > *declared) Fail("wrote more than the entries declare", box.out);
  }

  std::set<std::string> entries;
  bool entriesRead = false;
  for (const auto& entry : fs::recursive_directory_iterator(box.base)) {
    const fs::path& p = entry.path();
    if (entry.is_symlink()) Fail("a link was created", p);
    if (ZipExtractor::IsTemporaryName(p.filename().string()) && Below(p, box.out)) {
      // Only when it is not a file the archive itself names that way.
      if (!entriesRead) entries = EntryPaths(box.zip), entriesRead = true;
      if (!entries.count(p.lexically_relative(box.out).generic_string())) Fail("a temporary file was left", p);
    }
    if (p == box.zip || p == box.out || Below(p, box.out)) continue;
    if (entry.is_directory() && Below(box.out, p)) continue;  // the folders down to out
    Fail("written outside the folder", p);
  }
  fs::remove_all(box.out);
  fs::create_directories(box.out);
  return 0;
}
