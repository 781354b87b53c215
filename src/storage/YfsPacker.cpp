/*
 * Turns a folder tree into a YFS archive and writes an archive's entries back out as files.
 * Packing collects a sorted list of names, then builds the archive in memory, or streams it to a
 * file by compressing body blocks on worker threads while the calling thread reads, keys and
 * writes in order. Unpacking takes a loaded archive or decodes a mapped file chunk by chunk,
 * checking names and folders before files are added to a batch that is committed last. Failures
 * come back as a false, empty or status result, with the reason in `error`, except that
 * UnpackResult::Fallback carries no text.
 */
#include "YfsPacker.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "YfsChunkCodec.h"
#include "engine/files/AtomicFile.h"
#include "engine/files/RegularFile.h"
#include "engine/files/SourceTree.h"

namespace QuonCore::Resource {
namespace fs = std::filesystem;

namespace {

// One entry of the archive to be. The sorted list of these sets the order of both the table and
// the data, and in PackToFile an item's index also finds its size and checksum.
struct PackItem {
  std::string name;
  fs::path source;  // empty for a deleted name
};

// The lengths at the head of the body are read back as signed 32-bit values, so neither the data
// nor the whole body may pass this.
constexpr int64_t kInt32Max = 0x7fffffff;

// Built anew for each call because it takes the current ticks, so two packs of one tree can differ
// here; a caller who needs fixed values passes a header.
DataYfs::Header DefaultHeader() { return DataYfs::Header{2, 1, DataYfs::NowTicks(), "d version:2"}; }

// Low byte first, whatever the machine's own order: 300 goes out as 2c 01 00 00. UnpackFile puts
// its two lengths together in the same order.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads a file in pieces, refusing one that is not `expected` bytes long when read.
class PieceReader {
 public:
  // A failed open leaves ok() false and the reason in `error`; Read must not be called then.
  PieceReader(const fs::path& path, int64_t expected, std::string& error) : path_(path), left_(expected) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) error = path.string() + ": cannot open";
  }
  ~PieceReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;
  bool ok() const { return fd_ >= 0; }
  int64_t left() const { return left_; }
  // Fills `out` with the next min(out.size(), left()) bytes; at the end, checks that
  // nothing follows.
  bool Read(std::span<uint8_t> out, std::string& error) {
    // One read call may return fewer bytes than asked, so the loop goes on until the piece is
    // full.
    size_t done = 0;
    const size_t want = static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(out.size())));
    while (done < want) {
      const ssize_t n = ::read(fd_, out.data() + done, want - done);
      if (n < 0 && errno == EINTR) continue;
      // An end of file before `want` bytes and a read error are both reported as a change: the
      // caller counted on the expected length and cannot go on in either case.
      if (n <= 0) return Changed(error);
      done += static_cast<size_t>(n);
    }
    left_ -= static_cast<int64_t>(want);
    // Once the expected bytes are used up, one more byte is asked for, and only a clean end (0)
    // passes, so a file that grew is caught. With nothing expected, a call with an empty span does
    // just this probe.
    if (left_ == 0) {
      uint8_t extra;
      ssize_t n;
      while ((n = ::read(fd_, &extra, 1)) < 0 && errno == EINTR) {
      }
      if (n != 0) return Changed(error);
    }
    return true;
  }

 private:
  bool Changed(std::string& error) {
    error = path_.string() + ": changed while being read";
    return false;
  }
  fs::path path_;
  int64_t left_;
  int fd_ = -1;
};

// Whether `inner` is `root` or lies below it, both already canonical.
bool IsWithin(const fs::path& root, const fs::path& inner) {
  // Compares whole path components rather than text, so /a/bc does not count as inside /a/b
  // although the strings share a prefix.
  auto r = root.begin(), i = inner.begin();
  for (; r != root.end(); ++r, ++i) {
    if (i == inner.end() || *r != *i) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> YfsPacker::ReadFile(const fs::path& path, std::string& error) {
  std::error_code ec;
  // Tested ahead of the open, since opening a FIFO for reading would wait for a writer.
  if (!fs::is_regular_file(path, ec)) {
    error = path.string() + ": not a readable file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  const auto size = fs::file_size(path, ec);
  if (!in || ec) {
    error = path.string() + ": cannot open";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A file that changed size while we read it is refused rather than half taken.
  if (static_cast<uintmax_t>(in.gcount()) != size || in.peek() != std::ifstream::traits_type::eof()) {
    error = path.string() + ": changed while being read";
    return std::nullopt;
  }
  return bytes;
}

// Accepts relative names whose "/" separated parts are all real ones, and sets `why` on refusal
// only. Packing applies it to deleted names and unpacking to the names it will write; EntryFolder
// relies on it having run.
bool YfsPacker::IsSafeName(std::string_view name, std::string& why) {
  if (name.empty()) {
    why = "empty name";
    return false;
  }
  if (name.find('\0') != std::string_view::npos) {
    why = "name holds a NUL byte";
    return false;
  }
  if (name.front() == '/') {
    why = "absolute name";
    return false;
  }
  // The bound includes name.size() so that a trailing slash is seen. For "a/" the first part is
  // "a" and `at` becomes 2, equal to the size, which gives an empty part and a refusal; for "a" it
  // becomes 2, past the size, and the loop ends.
  for (size_t at = 0; at <= name.size();) {
    const size_t slash = std::min(name.find('/', at), name.size());
    const std::string_view part = name.substr(at, slash - at);
    if (part.empty() || part == "." || part == "..") {
      why = part == ".." ? "name leads out of the folder" : "name has an empty or \".\" component";
      return false;
    }
    at = slash + 1;
  }
  return true;
}

namespace {

// Every regular file below `dir` and every deleted name, sorted by name, with the
// checks every archive's names pass.
bool CollectItems(const fs::path& dir, const std::vector<std::string>& deletedNames, std::vector<PackItem>& items,
                  std::string& error) {
  if (!dir.empty()) {
    std::vector<Engine::SourceTree::File> files;
    if (!Engine::SourceTree::List(dir, files, error)) return false;
    for (auto& file : files) items.push_back({std::move(file.name), std::move(file.path)});
  }
  // A deleted name removes the entry of that name on a merge: it must be one an archive could hold.
  std::string why;
  for (const std::string& name : deletedNames) {
    if (!YfsPacker::IsSafeName(name, why)) {
      error = "deleted entry \"" + name + "\": " + why;
      return false;
    }
    items.push_back({name, {}});
  }
  if (items.empty()) {
    error = "nothing to pack: an archive needs at least one entry";
    return false;
  }
  // Sorting makes the layout independent of the order in which files were listed, and puts equal
  // names side by side, so the check below need only look at the neighbour. A name that is both a
  // file and deleted is caught that way too.
  std::sort(items.begin(), items.end(), [](const PackItem& a, const PackItem& b) { return a.name < b.name; });
  for (size_t i = 0; i < items.size(); ++i) {
    // The table gives a name's length a single byte, so a longer name could not be written.
    if (items[i].name.size() > DataYfs::MAX_NAME_LENGTH) {
      error = items[i].name + ": name of " + std::to_string(items[i].name.size()) + " bytes, at most 255 fit";
      return false;
    }
    if (i > 0 && items[i].name == items[i - 1].name) {
      error = items[i].name + ": named twice";
      return false;
    }
  }
  return true;
}

}  // namespace

// Builds everything in memory: each file is read whole, then added to the table and the data.
// Exceptions thrown while adding or building are turned into `error`, so callers have one way to
// see failure.
std::optional<std::vector<uint8_t>> YfsPacker::Pack(const fs::path& dir, const std::vector<std::string>& deletedNames,
                                                    std::string& error, const DataYfs::Header* header) {
  std::vector<PackItem> items;
  if (!CollectItems(dir, deletedNames, items, error)) return std::nullopt;
  std::vector<uint8_t> table, data;
  try {
    for (const PackItem& item : items) {
      if (item.source.empty()) {
        // A deleted name becomes an entry with no bytes, a zero checksum and flag 1; the unpackers
        // report such entries in `skipped` and write no file for them.
        DataYfs::AddFile(table, data, item.name, 0, {}, 0, 0, 1);
        continue;
      }
      auto bytes = ReadFile(item.source, error);
      if (!bytes) return std::nullopt;
      DataYfs::AddFile(table, data, item.name, DataYfs::Crc32(*bytes), *bytes, 0, static_cast<int64_t>(bytes->size()));
    }
    return DataYfs::BuildArchive(header ? *header : DefaultHeader(), table, data);
  } catch (const std::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

// Works in fixed stages: sizes, checksums, table, then body blocks. The order is forced by the
// layout, because the table comes before the data and holds every file's offset, length and
// checksum. Each file is therefore read twice, both times against the size taken in the first
// stage.
bool YfsPacker::PackToFile(const fs::path& dir, const std::vector<std::string>& deletedNames, const fs::path& out,
                           std::string& error, const DataYfs::Header* header, int workers) {
  std::vector<PackItem> items;
  if (!CollectItems(dir, deletedNames, items, error)) return false;
  // hardware_concurrency may return 0 when it cannot tell, which the clamp turns into 1. A
  // positive count from the caller is used as it is.
  if (workers <= 0) workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));

  // Sizes first: they fix every offset, and so the table's size and every block's edges.
  std::vector<int64_t> sizes(items.size(), 0);
  int64_t dataSize = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].source.empty()) continue;
    std::error_code ec;
    if (!fs::is_regular_file(items[i].source, ec)) {
      error = items[i].source.string() + ": not a readable file";
      return false;
    }
    const uintmax_t size = fs::file_size(items[i].source, ec);
    if (ec) {
      error = items[i].source.string() + ": cannot open";
      return false;
    }
    // Compares with the room left instead of adding first, so the sum stays within range: with
    // 2147483000 bytes taken, 647 remain and a file of 648 is refused.
    if (static_cast<int64_t>(size) > kInt32Max - dataSize) {
      error = "DataYfs.AddFile data area would pass 2147483647 bytes at " + items[i].name;
      return false;
    }
    sizes[i] = static_cast<int64_t>(size);
    dataSize += sizes[i];
  }

  // The checksums, on the workers, a file at a time: the table needs them all before
  // the first block. The files are read again below, from the page cache.
  std::vector<uint32_t> crcs(items.size(), 0);
  {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
      threads.emplace_back([&] {
        std::vector<uint8_t> piece(YfsChunkCodec::BLOCK_SIZE);
        std::string why;
        // Each index from the shared counter goes to one worker, which alone writes crcs[i], so
        // the results need no lock. Checking `failed` first lets the other workers stop after
        // their current file.
        for (size_t i; !failed && (i = next++) < items.size();) {
          if (items[i].source.empty()) continue;
          PieceReader reader(items[i].source, sizes[i], why);
          uint32_t crc = 0;
          bool ok = reader.ok();
          while (ok && reader.left() > 0) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(reader.left(), static_cast<int64_t>(piece.size())));
            ok = reader.Read(std::span<uint8_t>(piece.data(), n), why);
            if (ok) crc = DataYfs::Crc32Update(crc, std::span<const uint8_t>(piece.data(), n));
          }
          if (ok && sizes[i] == 0) ok = reader.Read({}, why);  // an empty file must still be empty
          if (!ok) {
            std::lock_guard<std::mutex> lock(errorMutex);
            // The first worker to fail sets the message; later ones leave it alone, so the caller
            // gets one whole reason.
            if (!failed.exchange(true)) error = why;
            return;
          }
          crcs[i] = crc;
        }
      });
    }
    // The joins come before `failed`, `error` and `crcs` are used, so all that the workers wrote
    // is visible here.
    for (auto& t : threads) t.join();
    if (failed) return false;
  }

  // The table, as DataYfs::AddFile writes it, and the body's head.
  std::vector<uint8_t> table;
  // Counts from the start of the data, not of the body. Sizes 5, 0 and 3 give offsets 0, 5 and 5:
  // an empty or deleted entry shares its offset with the entry after it, which UnpackFile allows
  // for when it sorts.
  int64_t offset = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    table.push_back(static_cast<uint8_t>(items[i].name.size()));
    table.insert(table.end(), items[i].name.begin(), items[i].name.end());
    PutU32(table, static_cast<uint32_t>(offset));
    PutU32(table, static_cast<uint32_t>(sizes[i]));
    table.push_back(items[i].source.empty() ? 1 : 0);
    PutU32(table, crcs[i]);
    offset += sizes[i];
  }
  // The 8 are the two length fields in front of the table; they count as part of the body.
  const int64_t total = static_cast<int64_t>(table.size()) + dataSize + 8;
  if (total > kInt32Max) {
    error = "DataYfs archive error: body of " + std::to_string(total) + " bytes";
    return false;
  }
  std::vector<uint8_t> head;
  // First the length of the whole body, then where the data starts, both including these 8 bytes.
  // A table of 20 bytes with 100 bytes of data gives 128 and 28.
  PutU32(head, static_cast<uint32_t>(total));
  PutU32(head, static_cast<uint32_t>(table.size() + 8));
  // Must follow the last change to the table. The two lengths in `head` do not go through this
  // step; UnpackFile reads them directly from the decoded body.
  DataYfs::XorEncrypt(table, 0, static_cast<int64_t>(table.size()));
  head.insert(head.end(), table.begin(), table.end());

  Engine::AtomicFileWriter writer;
  if (!writer.Open(out, error)) return false;
  std::vector<uint8_t> fileHeader;
  // The file header is written as it is, outside the chunks and the key; the key position starts
  // at 0 with the first chunk after it.
  DataYfs::WriteHeader(fileHeader, header ? *header : DefaultHeader());
  if (!writer.Write(fileHeader, error)) return false;

  // The body in blocks of BLOCK_SIZE, compressed on the workers and written in order:
  // one block (its input and its chunk) per worker is held at once, so memory does not
  // grow with the tree.
  struct Slot {
    std::vector<uint8_t> in, out;
    size_t length = 0;
    // Guarded by `mutex`. From the moment the slot is queued until this turns true, its buffers
    // belong to a worker; the rest of the time they belong to the calling thread.
    bool done = false;
  };
  // Block b uses slot b % slots, and at most `slots` blocks are in flight, so a slot is refilled
  // only after its last chunk was written. With 4 workers, block 5 takes slot 1 once blocks 0 and
  // 1 are out.
  const size_t slots = static_cast<size_t>(workers);
  std::vector<Slot> ring(slots);
  std::mutex mutex;
  std::condition_variable workCv, doneCv;
  std::deque<size_t> queue;
  bool finish = false;
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (;;) {
        size_t at;
        {
          std::unique_lock<std::mutex> lock(mutex);
          workCv.wait(lock, [&] { return finish || !queue.empty(); });
          // Leaves only when the queue is empty, so blocks still queued when `finish` is set are
          // encoded first.
          if (queue.empty()) return;
          at = queue.front();
          queue.pop_front();
        }
        Slot& slot = ring[at];
        // Runs without the lock; this is the costly step, and holding the mutex here would make
        // the workers take turns.
        YfsChunkCodec::EncodeChunk(std::span<const uint8_t>(slot.in.data(), slot.length), slot.out);
        std::lock_guard<std::mutex> lock(mutex);
        slot.done = true;
        doneCv.notify_all();
      }
    });
  }
  // Has to run before the function returns, since destroying a std::thread that was not joined
  // ends the program. The flag is set under the mutex so that a worker between its test and its
  // wait cannot miss the wake-up.
  auto stop = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      finish = true;
    }
    workCv.notify_all();
    for (auto& t : threads) t.join();
  };

  const uint64_t bodySize = static_cast<uint64_t>(total);
  // Rounds up. A body of 2500000 bytes makes 3 blocks: two full ones and a last one of 402848
  // bytes.
  const uint64_t blocks = (bodySize + YfsChunkCodec::BLOCK_SIZE - 1) / YfsChunkCodec::BLOCK_SIZE;
  // These cursors and `reader` live outside `fill` because the head or a file may run across
  // several blocks, and the next call has to go on where the last one stopped.
  size_t headAt = 0, item = 0;
  std::unique_ptr<PieceReader> reader;
  // Fills `in` with the body's next `length` bytes: the head, then the files in order.
  auto fill = [&](std::vector<uint8_t>& in, size_t length) {
    in.resize(length);
    size_t done = 0;
    const size_t fromHead = std::min(length, head.size() - headAt);
    std::memcpy(in.data(), head.data() + headAt, fromHead);
    headAt += fromHead;
    done += fromHead;
    while (done < length) {
      if (!reader || reader->left() == 0) {
        while (item < items.size() && sizes[item] == 0) ++item;  // deleted names and empty files hold no bytes
        if (item >= items.size()) {
          error = "the files changed while being packed";
          return false;
        }
        reader = std::make_unique<PieceReader>(items[item].source, sizes[item], error);
        ++item;
        if (!reader->ok()) return false;
      }
      // Takes what the file still has or what the block still needs, whichever is less, so small
      // files share a block and a large one spans several.
      const size_t n = static_cast<size_t>(std::min<int64_t>(reader->left(), static_cast<int64_t>(length - done)));
      if (!reader->Read(std::span<uint8_t>(in.data() + done, n), error)) return false;
      done += n;
    }
    return true;
  };

  const std::span<const uint8_t> key = DataYfs::key();
  size_t keyPosition = 0;
  uint64_t submitted = 0, written = 0;
  bool ok = true;
  while (ok && written < blocks) {
    while (ok && submitted < blocks && submitted - written < slots) {
      Slot& slot = ring[submitted % slots];
      slot.length = static_cast<size_t>(
          std::min<uint64_t>(YfsChunkCodec::BLOCK_SIZE, bodySize - submitted * YfsChunkCodec::BLOCK_SIZE));
      // Filling stays on the calling thread, as the body is one sequence of bytes and each block
      // starts where the one before it ended.
      ok = fill(slot.in, slot.length);
      if (!ok) break;
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Cleared before the slot is queued; otherwise the true left by the slot's previous block
        // would end the wait below early and the old chunk would be written again.
        slot.done = false;
        queue.push_back(submitted % slots);
      }
      workCv.notify_one();
      ++submitted;
    }
    if (!ok) break;
    // Waits for the oldest block even if later ones are ready, because chunks carry no number and
    // their place in the file is their order.
    Slot& slot = ring[written % slots];
    {
      std::unique_lock<std::mutex> lock(mutex);
      doneCv.wait(lock, [&] { return slot.done; });
    }
    // Keyed here and not in the workers: the key position of a chunk depends on the encoded sizes
    // of all chunks before it, known only once those are done. If the key had 100 bytes, a chunk
    // of 250 starting at position 0 would leave 50 for the next.
    YfsChunkCodec::ApplyKey(slot.out.data(), slot.out.size(), key, keyPosition);
    keyPosition = (keyPosition + slot.out.size()) % key.size();
    ok = writer.Write(slot.out, error);
    ++written;
  }
  stop();
  // Every file must have been read to its end: one that grew or shrank is refused.
  if (ok) {
    for (; item < items.size(); ++item) {
      if (sizes[item] != 0) {
        error = "the files changed while being packed";
        return false;
      }
    }
  }
  return ok && writer.Commit(error);
}

namespace {

// The checks and folders every unpack shares: every name safe before anything is
// written, `root` the created folder.
bool PrepareUnpack(const std::vector<DataYfs::FileInfo>& entries, const fs::path& dir, fs::path& root,
                   std::string& error) {
  // Flagged entries are left unchecked, since no file is written under their names.
  std::string why;
  for (const DataYfs::FileInfo& e : entries) {
    if (e.flag == 0 && !YfsPacker::IsSafeName(e.name, why)) {
      error = "refusing entry \"" + e.name + "\": " + why;
      return false;
    }
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Replaces the result of create_directories in `ec`, so what decides is whether the folder can
  // be resolved now. The resolved form is needed because IsWithin compares components as they
  // stand.
  root = fs::canonical(dir, ec);
  if (ec) {
    error = dir.string() + ": cannot create: " + ec.message();
    return false;
  }
  return true;
}

// The folder of an entry, created; none when it cannot be or lies outside `root`. Each
// folder on the way is checked before the next is made, so a symbolic link already
// inside `root` cannot carry even a new folder elsewhere. Names are safe (no "..").
std::optional<fs::path> EntryFolder(const fs::path& root, const DataYfs::FileInfo& e, std::string& error) {
  const fs::path name(e.name);
  fs::path folder = root;
  std::error_code ec;
  // Walks the folders of the name and returns the full target path: "a/b/c.txt" checks or makes a,
  // then a/b, and gives back c.txt inside it.
  for (const fs::path& part : name.parent_path()) {
    const fs::path next = folder / part;
    // Looks at the link itself rather than its target, so that links get their own branch below.
    const fs::file_status st = fs::symlink_status(next, ec);
    if (st.type() == fs::file_type::not_found) {
      // Sets `ec` afresh, so a "not found" left there by symlink_status does not count as a
      // failure further down.
      fs::create_directory(next, ec);
      folder = next;
    } else if (st.type() == fs::file_type::symlink) {
      // A link that leads to a folder inside `root` is followed; a dangling one makes canonical
      // fail and ends in the second refusal below.
      folder = fs::canonical(next, ec);
    } else {
      folder = next;
    }
    if (!ec && !IsWithin(root, folder)) {
      error = "refusing entry \"" + e.name + "\": its folder lies outside " + root.string();
      return std::nullopt;
    }
    if (ec || !fs::is_directory(folder, ec)) {
      error = "refusing entry \"" + e.name +
              "\": its folder cannot be created: " + (ec ? ec.message() : next.string() + " is not a folder");
      return std::nullopt;
    }
  }
  return folder / name.filename();
}

// A file mapped read-only, whole.
class MappedFile {
 public:
  explicit MappedFile(const fs::path& path) {
    std::string why;
    const int fd = Engine::OpenRegularFile(path, why);  // a FIFO would block the open
    if (fd < 0) return;
    struct stat st {};
    // mmap refuses a length of zero, so an empty file ends up like one that could not be opened:
    // bytes() is empty, and UnpackFile looks for the reason.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      // The mapping stays valid after the descriptor is closed, so only the destructor's munmap
      // ends it.
      void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        data_ = static_cast<const uint8_t*>(p);
        size_ = static_cast<size_t>(st.st_size);
        madvise(p, size_, MADV_SEQUENTIAL);
      }
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_) munmap(const_cast<uint8_t*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  // The span is good only while this object lives; UnpackFile keeps it for as long as its
  // ChunkReader reads from it.
  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace

// For an archive already loaded. `skipped` is filled along the way, so it may hold names even when
// the call fails.
bool YfsPacker::Unpack(const DataYfs& archive, const fs::path& dir, std::vector<std::string>& skipped,
                       std::string& error) {
  const auto& entries = archive.fileInfos().entries;
  fs::path root;
  if (!PrepareUnpack(entries, dir, root, error)) return false;
  // Every file is written first and all are made durable together at the end: one
  // sync for the archive, not one per entry. Nothing replaces a file before then.
  Engine::AtomicFileBatch batch;
  for (const DataYfs::FileInfo& e : entries) {
    if (e.flag != 0) {
      skipped.push_back(e.name);
      continue;
    }
    const auto target = EntryFolder(root, e, error);
    if (!target) return false;
    std::span<const uint8_t> bytes;
    try {
      bytes = archive.Slice(e);
    } catch (const std::exception& x) {
      error = x.what();
      return false;
    }
    if (!batch.Add(*target, bytes, error)) return false;
  }
  return batch.Commit(error);
}

// Unpacks without holding the decoded body in memory. Fallback is returned before the output
// folder is made, so the caller can still unpack the archive another way.
UnpackResult YfsPacker::UnpackFile(const fs::path& path, const fs::path& dir, std::vector<std::string>& skipped,
                                   std::string& error) {
  const MappedFile file(path);
  const std::span<const uint8_t> bytes = file.bytes();
  if (bytes.empty()) {
    std::error_code ec;
    error = path.string() +
            (fs::is_regular_file(path, ec) ? ": not a YFS archive (no valid header)" : ": not a readable file");
    return UnpackResult::NotAnArchive;
  }
  if (!DataYfs::IsV2Format(bytes)) {
    error = path.string() + ": not a YFS archive (no valid header)";
    return UnpackResult::NotAnArchive;
  }
  std::optional<DataYfs::Header> header;
  const int32_t bodyOffset = DataYfs::GetHeader(bytes, header);
  if (bodyOffset == 0) {
    error = path.string() + ": damaged archive";
    return UnpackResult::Failed;
  }
  // The body, decoded one chunk at a time; `position` counts the body bytes consumed.
  YfsChunkCodec::ChunkReader reader(bytes.subspan(static_cast<size_t>(bodyOffset)), DataYfs::key());
  std::vector<uint8_t> block;
  size_t blockAt = 0;
  int64_t position = 0;
  // Passes the next `n` body bytes to `sink` (none: skipped); false when the body ends first.
  auto pull = [&](int64_t n, const std::function<bool(std::span<const uint8_t>)>& sink) {
    while (n > 0) {
      // A chunk may stand for zero bytes; the block is then empty, this test holds again and the
      // next chunk is fetched.
      if (blockAt == block.size()) {
        if (!reader.Next(block)) return false;
        blockAt = 0;
      }
      const size_t m = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(block.size() - blockAt)));
      if (sink && !sink(std::span<const uint8_t>(block.data() + blockAt, m))) return false;
      blockAt += m;
      position += static_cast<int64_t>(m);
      n -= static_cast<int64_t>(m);
    }
    return true;
  };
  auto damaged = [&](const std::string& why) {
    error = path.string() + ": damaged archive (" + why + ")";
    return UnpackResult::Failed;
  };
  try {
    std::vector<uint8_t> table;
    auto keep = [&table](std::span<const uint8_t> piece) {
      table.insert(table.end(), piece.begin(), piece.end());
      return true;
    };
    if (!pull(8, keep)) return damaged("the body has no lengths");
    // The top byte is made unsigned before its shift, since 128 or more moved up 24 bits does not
    // fit an int. A value above 2147483647 turns negative and fails the order check below.
    const int32_t totalLength =
        static_cast<int32_t>(table[0] | table[1] << 8 | table[2] << 16 | static_cast<uint32_t>(table[3]) << 24);
    const int32_t dataStart =
        static_cast<int32_t>(table[4] | table[5] << 8 | table[6] << 16 | static_cast<uint32_t>(table[7]) << 24);
    // Passing this means both lengths are at least 8, so the table length asked for next cannot be
    // negative.
    if (dataStart < 8 || totalLength < dataStart) return damaged("lengths out of order");
    if (!pull(dataStart - 8, keep)) return damaged("the file table runs past the body");
    // `table` still begins with the 8 length bytes, hence the start at 8. `order` below holds
    // pointers into files.entries, so `files` must stay in place until the loop over them ends.
    const DataYfs::FileTable files = DataYfs::GetFileInfo(table, 8, dataStart - 8);

    // Entries in the order of their bytes; an archive whose entries share bytes or name
    // one file twice is unpacked whole instead (UnpackResult::Fallback).
    std::vector<const DataYfs::FileInfo*> order;
    std::set<std::string> names;
    for (const DataYfs::FileInfo& e : files.entries) {
      if (e.flag != 0) continue;
      if (!names.insert(e.name).second || e.start < 0 || e.length < 0) return UnpackResult::Fallback;
      order.push_back(&e);
    }
    // Stability matters for equal starts. An empty file and a 3-byte file both at 0 pass in table
    // order, as the first ends at 0; swapped, the first would end at 3, past the other's start,
    // and force the fallback.
    std::stable_sort(order.begin(), order.end(),
                     [](const DataYfs::FileInfo* a, const DataYfs::FileInfo* b) { return a->start < b->start; });
    for (size_t i = 1; i < order.size(); ++i) {
      if (static_cast<int64_t>(order[i - 1]->start) + order[i - 1]->length > order[i]->start)
        return UnpackResult::Fallback;
    }

    fs::path root;
    if (!PrepareUnpack(files.entries, dir, root, error)) return UnpackResult::Failed;
    Engine::AtomicFileBatch batch;
    for (const DataYfs::FileInfo* e : order) {
      const auto target = EntryFolder(root, *e, error);
      if (!target) return UnpackResult::Failed;
      const std::string pastTheEnd = "\"" + e->name + "\" reaches past the body";
      // Skips bytes that belong to no entry. With dataStart 28, start 5 and position 30, 3 bytes
      // are passed over. The overlap check above keeps the distance from going below zero.
      if (!pull(dataStart + e->start - position, nullptr)) return damaged(pastTheEnd);
      if (!batch.Open(*target, error)) return UnpackResult::Failed;
      // `pull` returns false both when the body ends and when the sink refuses. This tells them
      // apart, so that a write error keeps its own message instead of being reported as damage.
      bool written = true;
      if (!pull(e->length, [&](std::span<const uint8_t> piece) { return written = batch.Append(piece, error); }))
        return written ? damaged(pastTheEnd) : UnpackResult::Failed;
      if (!batch.Close(error)) return UnpackResult::Failed;
    }
    // The rest is decoded too: a damaged tail refuses the archive, as loading it would.
    position += static_cast<int64_t>(block.size() - blockAt);
    while (reader.Next(block)) position += static_cast<int64_t>(block.size());
    // Only a shortfall is refused; bytes beyond the stated length are decoded and counted but do
    // not fail the archive.
    if (position < totalLength)
      return damaged("TotalLength " + std::to_string(totalLength) + " ActualLength " + std::to_string(position));
    // Filled only after the whole body has decoded, so a damaged archive adds no names.
    for (const DataYfs::FileInfo& e : files.entries) {
      if (e.flag != 0) skipped.push_back(e.name);
    }
    return batch.Commit(error) ? UnpackResult::Done : UnpackResult::Failed;
  } catch (const std::exception& x) {
    // Chunk errors thrown by the reader arrive here, at whatever point they occur; the commit
    // above is then not reached.
    return damaged(x.what());
  }
}

}  // namespace QuonCore::Resource
