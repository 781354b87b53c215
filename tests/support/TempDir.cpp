/*
 * Gives a test its own uniquely named directory, and writes files after creating their missing
 * parent folders.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace QuonTest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quon-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable buffer.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // With an error_code, a failed removal does not throw out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace QuonTest
