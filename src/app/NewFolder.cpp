/*
 * Builds a folder beside its final place and swaps it in with a rename. Open checks the target and
 * creates the staging folder, the caller fills it, and Commit moves it; without a successful
 * Commit the destructor removes it. Open must succeed before staging() is written to or Commit is
 * called.
 */
#include "NewFolder.h"

#include <unistd.h>

#include <system_error>

namespace QuonApp {
namespace fs = std::filesystem;

NewFolder::~NewFolder() {
  std::error_code ec;
  if (!committed_ && !staging_.empty()) fs::remove_all(staging_, ec);
}

bool NewFolder::Open(const std::string& path, std::string& error) {
  std::error_code ec;
  const fs::path target = fs::absolute(path, ec).lexically_normal();
  folder_ = target.has_filename() ? target : target.parent_path();
  // The link itself is looked at, so a dangling symbolic link counts as existing and is refused
  // below.
  existed_ = fs::exists(fs::symlink_status(folder_, ec));
  if (existed_ && !(fs::is_directory(folder_, ec) && fs::is_empty(folder_, ec))) {
    error = folder_.string() + " exists and is not an empty folder; nothing was written";
    return false;
  }
  if (!fs::is_directory(folder_.parent_path(), ec)) {
    error = folder_.parent_path().string() + ": no such folder";
    return false;
  }
  // For games/demo and process 42 this is games/.demo.new-42.
  staging_ = folder_.parent_path() / ("." + folder_.filename().string() + ".new-" + std::to_string(getpid()));
  fs::remove_all(staging_, ec);
  fs::create_directory(staging_, ec);
  if (ec) error = "cannot make " + staging_.string() + ": " + ec.message();
  return !ec;
}

bool NewFolder::Commit(std::string& error) {
  std::error_code ec;
  if (existed_) fs::remove(folder_, ec);  // the empty folder, replaced by the staged one
  fs::rename(staging_, folder_, ec);
  if (ec) {
    error = "cannot move " + staging_.string() + " into " + folder_.string() + ": " + ec.message();
    // Puts back the empty folder removed above.
    if (existed_) fs::create_directory(folder_, ec);
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace QuonApp
