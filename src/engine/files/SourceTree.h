#pragma once
// The files of a source folder, as the build tools pack them.
#include <filesystem>
#include <string>
#include <vector>

namespace Engine {

class SourceTree {
 public:
  struct File {
    std::string name;            // forward-slash path below the root, through links by their own names
    std::filesystem::path path;  // where to read it
  };
  struct Options {
    bool skipHidden = false;  // leave out names starting with "." (and folders so named with all below)
  };

  // Every regular file below `root`, sorted by name. A symbolic link is followed under
  // its own name when it resolves inside the root (to a file or a folder); a link that
  // leads outside it, dangles, or leads back to a folder above itself is an error, so a
  // tool never packs a file it was not given nor names one by a path out of the tree.
  // Other kinds of entry (FIFOs, devices, sockets) are errors too.
  static bool List(const std::filesystem::path& root, const Options& options, std::vector<File>& files,
                   std::string& error);
  static bool List(const std::filesystem::path& root, std::vector<File>& files, std::string& error) {
    return List(root, Options{}, files, error);
  }

  // An error text when `path` (a link or not) resolves outside `root`; empty when it stays inside.
  static std::string CheckInside(const std::filesystem::path& root, const std::filesystem::path& path);
};

}  // namespace Engine
