#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace Engine {

// Writes `bytes` to a temporary file beside `path` (its folder must exist), syncs it and
// renames it over `path`, so a reader or a crash never sees a half-written file. The
// replacement keeps the mode of the file it replaces (a new file gets 0644). On
// failure the old file is untouched, the temporary removed and `error` set. The
// temporary is named "." + file name + "." + six characters. Any thread.
bool WriteFileReplacing(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error);

// The same for the contents of the plain file `from`, streamed in pieces (64-bit sizes,
// never the whole file in memory). Fails when `from` changes length while it is read.
bool CopyFileReplacing(const std::filesystem::path& from, const std::filesystem::path& path, std::string& error);

// True for a name the two writers above give their temporary files.
bool IsReplacingTemporaryName(std::string_view fileName);

}  // namespace Engine
