/*
 * Walks a folder tree depth first to collect its regular files under root-relative names, and
 * checks single paths against a root. List resolves the root and hands it to a Walk, whose Folder
 * calls itself for subfolders and appends to the caller's vector; the first failure fills the
 * shared error text and unwinds the whole walk. Both entry points compare canonical paths through
 * IsWithin, so links are judged by where they lead.
 */
#include "SourceTree.h"

#include <algorithm>

namespace Engine {
namespace fs = std::filesystem;
namespace {

// Whether `path` is `base` or below it; both canonical.
bool IsWithin(const fs::path& base, const fs::path& path) {
  // Compares whole path components, not characters: /a/bc is not within /a/b, although the text
  // begins the same. A path equal to the base counts as within.
  auto b = base.begin(), p = path.begin();
  for (; b != base.end(); ++b, ++p) {
    if (b->empty() && std::next(b) == base.end()) break;  // a trailing separator
    if (p == path.end() || *p != *b) return false;
  }
  return true;
}

struct Walk {
  fs::path root;  // canonical
  const SourceTree::Options& options;
  std::vector<SourceTree::File>& files;
  std::string& error;
  std::vector<fs::path> walking;  // the folders being listed, outermost first

  bool Fail(const std::string& name, const std::string& why) {
    error = name + ": " + why;
    return false;
  }

  // Lists the folder `dir` (canonical, inside the root) whose files are named `prefix` + leaf.
  bool Folder(const fs::path& dir, const std::string& prefix) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // The listing is read in full before any entry is handled, so no directory iterator stays open
    // while Folder goes deeper.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) return Fail(prefix.empty() ? dir.string() : prefix, "cannot list: " + ec.message());
    walking.push_back(dir);
    for (const auto& entry : entries) {
      const std::string leaf = entry.path().filename().string();
      if (options.skipHidden && !leaf.empty() && leaf.front() == '.') continue;
      const std::string name = prefix + leaf;
      fs::path target = entry.path();
      if (entry.is_symlink(ec)) {
        target = fs::canonical(entry.path(), ec);
        if (ec) return Fail(name, "a symbolic link that leads nowhere (" + ec.message() + ")");
        if (!IsWithin(root, target))
          return Fail(name, "a symbolic link to " + target.string() + ", outside " + root.string() + "; refused");
        // The whole chain is tested, not just the parent, as earlier links can make it jump about
        // the tree. With /r, /r/x and /r/y being walked, a link to /r/x is refused, since listing
        // it would come round to the same link again.
        const bool loops =
            fs::is_directory(target, ec) &&
            std::any_of(walking.begin(), walking.end(), [&](const fs::path& f) { return IsWithin(target, f); });
        if (loops) return Fail(name, "a symbolic link back to a folder it is in; refused");
      }
      const fs::file_status status = fs::status(target, ec);
      if (ec) return Fail(name, ec.message());
      if (fs::is_directory(status)) {
        if (!Folder(target, name + "/")) return false;
      } else if (fs::is_regular_file(status)) {
        files.push_back({name, target});
      } else {  // a FIFO, device or socket: neither packed nor quietly dropped
        return Fail(name, "not a regular file or folder (a FIFO, device or socket); refused");
      }
    }
    walking.pop_back();
    return true;
  }
};

}  // namespace

bool SourceTree::List(const fs::path& root, const Options& options, std::vector<File>& files, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    error = root.string() + ": not a folder";
    return false;
  }
  const fs::path canonical = fs::canonical(root, ec);
  if (ec) {
    error = root.string() + ": " + ec.message();
    return false;
  }
  Walk walk{canonical, options, files, error, {}};
  if (!walk.Folder(canonical, "")) return false;
  // Directory order is up to the file system; sorting makes the result repeatable. The vector is
  // not cleared first, so entries already in it are sorted in too.
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.name < b.name; });
  return true;
}

std::string SourceTree::CheckInside(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  const fs::path base = fs::canonical(root, ec);
  if (ec) return root.string() + ": " + ec.message();
  const fs::path target = fs::canonical(path, ec);
  if (ec) return path.string() + ": " + ec.message();
  if (!IsWithin(base, target))
    return path.filename().string() + ": a symbolic link to " + target.string() + ", outside " + base.string() +
           "; refused";
  return std::string();
}

}  // namespace Engine
