#pragma once
#include <optional>
#include <string>
#include <vector>

namespace QuonCore::Util {

// The mobile target sees no command-line arguments.
class CommandLine {
 public:
  static std::optional<std::vector<std::string>> GetCommandLineArgs() { return std::nullopt; }
  static bool IsContain(const std::string&) { return false; }
};

}  // namespace QuonCore::Util
