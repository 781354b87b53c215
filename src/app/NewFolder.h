#pragma once
#include <filesystem>
#include <string>

namespace QuonApp {

// A folder that a command writes whole (`quon new`, `quon build`): it must not exist or
// be empty; everything goes into a staging folder beside it, moved into place by Commit,
// so a failure leaves no half-written folder and an existing one untouched.
class NewFolder {
 public:
  NewFolder() = default;
  NewFolder(const NewFolder&) = delete;
  NewFolder& operator=(const NewFolder&) = delete;
  ~NewFolder();

  // False with the reason when `path` is in use or its parent is missing.
  bool Open(const std::string& path, std::string& error);
  const std::filesystem::path& path() const { return folder_; }
  const std::filesystem::path& staging() const { return staging_; }
  // Moves the staging folder into place; false with the reason.
  bool Commit(std::string& error);

 private:
  std::filesystem::path folder_, staging_;
  bool existed_ = false, committed_ = false;
};

}  // namespace QuonApp
