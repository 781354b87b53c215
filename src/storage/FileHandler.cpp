/*
 * Keeps plain files as C stdio streams behind four handles, one for each kind, so a call of the
 * wrong kind finds its handle empty and returns without touching the file. The factories end in
 * Open, which refuses package paths, opens the stream and, for text reading, steps over a
 * byte-order mark. Bytes read as text are made valid UTF-8 only once a whole result is gathered.
 * The write methods share Put, which flushes after each call and logs a failure instead of
 * returning it.
 */
#include "FileHandler.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "IOUtils.h"
#include "engine/core/Log.h"
#include "native/binding/Utf8.h"

namespace QuonCore::Util {
namespace {

std::string Text(const std::string& bytes) { return Native::SanitizeUtf8(bytes); }

// Package files are read through IOUtils and never written.
bool RefusePackagePath(const char* operation, const std::string& path, bool reading) {
  if (!IOUtils::IsPackagePath(path)) return false;
  Engine::Log::Error(std::string("FileHandler ") + operation + " " + path + " Error " +
                     (reading ? "package files are not plain files" : "package content is read-only"));
  return true;
}

}  // namespace

// Exactly one of the four handles receives the file. The others stay null, and that is what the
// read and write methods test to know their kind.
FileHandler::FileHandler(std::string path, Kind kind, File file) : path_(std::move(path)) {
  switch (kind) {
    case Kind::TextReader: textReader = std::move(file); break;
    case Kind::TextWriter: textWriter = std::move(file); break;
    case Kind::BinaryReader: binaryReader = std::move(file); break;
    case Kind::BinaryWriter: binaryWriter = std::move(file); break;
  }
}

std::unique_ptr<FileHandler> FileHandler::Open(const char* operation, const std::string& path, Kind kind,
                                               const char* mode) {
  if (path.empty()) return nullptr;
  if (RefusePackagePath(operation, path, kind == Kind::TextReader || kind == Kind::BinaryReader)) return nullptr;
  File file(std::fopen(path.c_str(), mode));
  if (!file) {
    Engine::Log::Error(std::string("FileHandler ") + operation + " " + path + " Error " + std::strerror(errno));
    return nullptr;
  }
  // A file shorter than three bytes, or one starting otherwise, is read again from its start. For
  // a file holding just "hi", fread gives 2, and rewind also clears the end-of-file mark that the
  // short read set.
  if (kind == Kind::TextReader) {
    unsigned char bom[3] = {};
    if (std::fread(bom, 1, 3, file.get()) != 3 || bom[0] != 0xEF || bom[1] != 0xBB || bom[2] != 0xBF) {
      std::rewind(file.get());
    }
  }
  return std::unique_ptr<FileHandler>(new FileHandler(path, kind, std::move(file)));
}

std::unique_ptr<FileHandler> FileHandler::CreateText(const std::string& path) {
  // The package check must come before the unlink; the one inside Open would run after the
  // deletion.
  if (path.empty() || RefusePackagePath("CreateText", path, false)) return nullptr;
  // Unlinking first makes the new file a separate one: a link at this path is replaced rather than
  // written through, and a reader that has the old file open keeps its content. ENOENT only means
  // there was nothing to delete.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    Engine::Log::Error("FileHandler CreateText " + path + " Error " + std::strerror(errno));
    return nullptr;
  }
  return Open("CreateText", path, Kind::TextWriter, "wb");
}

std::unique_ptr<FileHandler> FileHandler::AppendText(const std::string& path) {
  return Open("AppendText", path, Kind::TextWriter, "ab");
}

std::unique_ptr<FileHandler> FileHandler::OpenRead(const std::string& path) {
  return Open("OpenRead", path, Kind::TextReader, "rb");
}

std::unique_ptr<FileHandler> FileHandler::CreateBinary(const std::string& path) {
  return Open("CreateBinary", path, Kind::BinaryWriter, "wb");
}

std::unique_ptr<FileHandler> FileHandler::OpenBinary(const std::string& path) {
  return Open("OpenBinary", path, Kind::BinaryReader, "rb");
}

std::optional<std::string> FileHandler::ReadToEnd() {
  if (!textReader) return std::nullopt;
  // Raw bytes are joined before sanitizing, so a character split across two 4096-byte chunks stays
  // whole.
  std::string bytes;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, textReader.get())) > 0) bytes.append(chunk, n);
  return Text(bytes);
}

std::optional<std::string> FileHandler::ReadLine() {
  if (!textReader) return std::nullopt;
  std::FILE* f = textReader.get();
  std::string bytes;
  // Only an end of file before any byte gives none; a blank line gives an empty string. The text
  // "a\n\nb" yields "a", "", "b" and then none.
  int c = std::fgetc(f);
  if (c == EOF) return std::nullopt;
  for (; c != EOF; c = std::fgetc(f)) {
    if (c == '\n') break;
    if (c == '\r') {
      // A "\r" needs one byte of look-ahead: a following "\n" belongs to the same line end and is
      // dropped, anything else is pushed back to start the next line. So "a\rb" gives "a" and then
      // "b".
      const int next = std::fgetc(f);
      if (next != '\n' && next != EOF) std::ungetc(next, f);
      break;
    }
    bytes.push_back(static_cast<char>(c));
  }
  return Text(bytes);
}

std::optional<FileHandler::Bytes> FileHandler::ReadAllByte() {
  if (!binaryReader) return std::nullopt;
  Bytes data;
  uint8_t piece[1024];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, binaryReader.get())) > 0) data.insert(data.end(), piece, piece + n);
  return data;
}

void FileHandler::Put(const void* data, size_t size, const char* operation) {
  // Callers must have checked that a writer is open, as the handle is not tested here. A size of 0
  // skips fwrite but still flushes.
  std::FILE* f = textWriter ? textWriter.get() : binaryWriter.get();
  if ((size > 0 && std::fwrite(data, 1, size, f) != size) || std::fflush(f) != 0) {
    Engine::Log::Error(std::string("FileHandler ") + operation + " " + path_ + " Error " + std::strerror(errno));
  }
}

void FileHandler::Write(const std::string& str) {
  if (!textWriter || str.empty()) return;
  Put(str.data(), str.size(), "Write");
}

void FileHandler::WriteLine(const std::string& str) {
  if (!textWriter) return;
  // Text and line end are joined first so that they go out in one Put with one flush.
  const std::string line = str + "\n";
  Put(line.data(), line.size(), "WriteLine");
}

void FileHandler::WriteAllByte(const Bytes& data) {
  if (!binaryWriter) return;
  Put(data.data(), data.size(), "WriteAllByte");
}

void FileHandler::Close() {
  textReader.reset();
  textWriter.reset();
  binaryReader.reset();
  binaryWriter.reset();
}

}  // namespace QuonCore::Util
