#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QuonCore::Util {

// A small text or binary file handle for scripts, over plain files. Each factory gives
// none for an empty path, a package path or a file that cannot be opened (logged).
// Only the operations of the kind it was opened for do anything. Main thread only.
class FileHandler {
 public:
  using Bytes = std::vector<uint8_t>;

  // A new, empty text file for writing; an existing file is deleted first.
  static std::unique_ptr<FileHandler> CreateText(const std::string& path);
  // A text file for appending, created when missing.
  static std::unique_ptr<FileHandler> AppendText(const std::string& path);
  // A text file for reading; a UTF-8 byte-order mark at its start is skipped.
  static std::unique_ptr<FileHandler> OpenRead(const std::string& path);
  // A binary file for writing, created or truncated.
  static std::unique_ptr<FileHandler> CreateBinary(const std::string& path);
  static std::unique_ptr<FileHandler> OpenBinary(const std::string& path);

  ~FileHandler() { Close(); }
  FileHandler(const FileHandler&) = delete;
  FileHandler& operator=(const FileHandler&) = delete;

  // The rest of the text; none without a text reader. Invalid UTF-8 becomes U+FFFD.
  std::optional<std::string> ReadToEnd();
  // The next line without its end ("\n", "\r\n" or "\r"); none at the end.
  std::optional<std::string> ReadLine();
  // The rest of the binary file; none without a binary reader.
  std::optional<Bytes> ReadAllByte();

  // Each writes and flushes; an empty text is ignored by Write (not by WriteLine).
  void Write(const std::string& str);
  void WriteLine(const std::string& str);
  void WriteAllByte(const Bytes& data);

  // Closes whatever is open; later calls do nothing.
  void Close();
  const std::string& path() const { return path_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  using File = std::unique_ptr<std::FILE, FileCloser>;
  enum class Kind { TextReader, TextWriter, BinaryReader, BinaryWriter };

  FileHandler(std::string path, Kind kind, File file);
  static std::unique_ptr<FileHandler> Open(const char* operation, const std::string& path, Kind kind, const char* mode);
  void Put(const void* data, size_t size, const char* operation);

  File textReader;
  File textWriter;
  File binaryReader;
  File binaryWriter;
  std::string path_;
};

}  // namespace QuonCore::Util
