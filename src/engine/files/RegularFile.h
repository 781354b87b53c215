#pragma once
#include <filesystem>
#include <string>

namespace Engine {

// Opens `path` for reading only when it is a regular file (after links): a FIFO, a
// device or a folder is refused before it is opened, and the open itself does not
// block, so a path from outside can neither hang the reader nor feed it for ever.
// The descriptor (blocking, close-on-exec) is the caller's; -1 with `error` set
// ("cannot open: REASON" or "not a regular file") otherwise. Any thread.
int OpenRegularFile(const std::filesystem::path& path, std::string& error);

}  // namespace Engine
