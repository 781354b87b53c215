#include "DataYfs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <numeric>
#include <stdexcept>

#include "QuonSettings.h"
#include "YfsChunkCodec.h"
#include "core/CacheBuffer.h"
#include "engine/core/Log.h"
#include "engine/files/AtomicFile.h"

namespace QuonCore::Resource {
namespace {

// key() builds its span from KEY_LENGTH without measuring the text, so a shorter literal would let
// it read past the end.
static_assert(std::char_traits<char>::length(QuonSettings::YFS_KEY) == DataYfs::KEY_LENGTH,
              "YFS_KEY must be exactly 100 bytes of UTF-8");
// A positive stride keeps step % n within 0 to n - 1, which the single wrap-around correction in
// both walks depends on.
static_assert(QuonSettings::YFS_CYPHER_STEP > 0 && QuonSettings::YFS_CYPHER_STEP <= 0x7fffffff,
              "YFS_CYPHER_STEP must be a positive 32-bit integer");

constexpr int64_t kInt32Max = 0x7fffffff;
constexpr const char* kMergedExtra = "d version:2";

// Fills "{0}", "{1}", ... of a message text kept exactly as documented.
std::string Format(std::string_view pattern, std::initializer_list<std::string> args) {
  std::string out(pattern);
  size_t i = 0;
  for (const std::string& arg : args) {
    const std::string mark = "{" + std::to_string(i++) + "}";
    // Only the first occurrence of each mark is replaced, and an argument without a mark is
    // dropped.
    if (const size_t at = out.find(mark); at != std::string::npos) out.replace(at, mark.size(), arg);
  }
  return out;
}

template <typename T>
std::string S(T value) {
  return std::to_string(value);
}

int32_t ReadI32(const uint8_t* p) {
  // Each byte is widened to unsigned before shifting, so a high bit in p[3] does not overflow a
  // signed int. The bytes 01 02 00 00 give 513.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

uint32_t ReadU32(const uint8_t* p) { return static_cast<uint32_t>(ReadI32(p)); }

int64_t ReadI64(const uint8_t* p) {
  // The low half must be read unsigned: a negative int32 would sign-extend and overwrite the upper
  // 32 bits with ones.
  return static_cast<int64_t>(static_cast<uint64_t>(ReadU32(p)) | static_cast<uint64_t>(ReadU32(p + 4)) << 32);
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutU64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The early exits shared by the scrambling routines.
bool RegionOk(std::span<const uint8_t> data, int64_t index, int64_t length) {
  if (data.data() == nullptr || index < 0 || length <= 0) return false;
  const auto size = static_cast<int64_t>(data.size());
  // Comparing with size - index avoids the sum index + length, which could overflow for huge
  // arguments.
  return index < size && length <= size - index;
}

// The walk visits every byte only when the stride and the region length are coprime.
int64_t WalkStep(int64_t n) {
  const int64_t step = DataYfs::CYPHER_STEP();
  // With stride 3 over 6 bytes the walk would only ever touch positions 2 and 5, leaving the other
  // scratch bytes unset.
  if (std::gcd(step, n) != 1) {
    throw std::invalid_argument("DataYfs cypher step " + S(step) + " shares a factor with table length " + S(n));
  }
  // Reduced below n, the stride needs at most one subtraction or addition of n per step; stride 7
  // over 5 bytes walks as 2.
  return step % n;
}

// Scratch for the walk: pooled buffers are indexed by 32-bit sizes, as tables are.
CacheBuffer::Buffer WalkScratch(int64_t n) {
  // The check comes before the cast to 32 bits, which would otherwise turn a larger length into a
  // wrong buffer size.
  if (n > kInt32Max) throw std::invalid_argument("DataYfs walk over " + S(n) + " bytes");
  return CacheBuffer::Get(static_cast<int32_t>(n));
}

// The body is one large, long-lived block that decoding writes front to back. Fresh
// pages cost a fault each, which for a body of tens of megabytes takes longer than the
// LZ4 decoding itself; aligning to huge pages and asking for them removes most faults
// where the system offers them (elsewhere the hint is ignored).
uint8_t* AllocateBody(size_t size) {
  constexpr size_t kHugePage = 2u << 20;
  void* p = nullptr;
  if (size >= kHugePage) {
    if (posix_memalign(&p, kHugePage, size) != 0) p = nullptr;
#ifdef MADV_HUGEPAGE
    if (p) madvise(p, size, MADV_HUGEPAGE);
#endif
  } else {
    // A zero size still asks for one byte, because malloc(0) may return null and would be taken
    // for a failed allocation below.
    p = std::malloc(size == 0 ? 1 : size);
  }
  if (!p) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Each round shifts out one bit, lowest first, and folds in the reflected polynomial when that
    // bit was set; eight rounds cover the one byte that Crc32Update looks up.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

// The body comes from malloc or posix_memalign, both of which must be released with free, not
// delete[].
void DataYfs::FreeBody::operator()(uint8_t* p) const { std::free(p); }

const DataYfs::FileInfo* DataYfs::FileTable::Find(std::string_view name) const {
  const auto it = byName.find(name);
  // The index stores positions, not pointers, so entries may be regrown and the table moved
  // without breaking lookups.
  return it == byName.end() ? nullptr : &entries[it->second];
}

std::span<const uint8_t> DataYfs::key() {
  return {reinterpret_cast<const uint8_t*>(QuonSettings::YFS_KEY), KEY_LENGTH};
}

int64_t DataYfs::CYPHER_STEP() { return QuonSettings::YFS_CYPHER_STEP; }

// --- header -------------------------------------------------------------------------

int32_t DataYfs::GetHeader(std::span<const uint8_t> data, std::optional<Header>& header) {
  header.reset();
  // The fixed fields take 4 + 4 + 8 + 4 = 20 bytes, and all of them must be present before any is
  // read.
  if (data.data() == nullptr || data.size() < 20) return 0;
  Header h;
  h.version = ReadI32(&data[0]);
  h.type = ReadI32(&data[4]);
  h.time = ReadI64(&data[8]);
  const int64_t extraLength = ReadI32(&data[16]);
  if (h.version <= 0 || (h.type != 1 && h.type != 2) || extraLength < 0) return 0;
  // Both terminator bytes must lie inside the data, and one of them must be zero.
  const int64_t terminator = 20 + extraLength;
  // The sums are 64-bit, so a huge extra length cannot wrap past the size check. The second limit
  // keeps the returned offset within int32_t.
  if (terminator + 2 > static_cast<int64_t>(data.size()) || terminator + 2 > kInt32Max) return 0;
  if (data[terminator] != 0 && data[terminator + 1] != 0) return 0;
  h.extra.assign(reinterpret_cast<const char*>(&data[20]), static_cast<size_t>(extraLength));
  header = std::move(h);
  // The 11-character extra text that Merge writes puts the terminator at 31 and the body at 33.
  return static_cast<int32_t>(terminator + 2);
}

bool DataYfs::IsV2Format(std::span<const uint8_t> data) {
  std::optional<Header> header;
  // A valid offset is at least 22, so 0 is free to mean no header. The body is not examined.
  return GetHeader(data, header) != 0;
}

void DataYfs::WriteHeader(std::vector<uint8_t>& stream, const Header& header) {
  // This is the same limit GetHeader applies to the body offset, and it is checked before the
  // first append, so a refused header leaves the stream as it was.
  if (header.extra.size() > static_cast<size_t>(kInt32Max - HEADER_SIZE)) {
    throw std::length_error("DataYfs header extra text too long");
  }
  PutU32(stream, static_cast<uint32_t>(header.version));
  PutU32(stream, static_cast<uint32_t>(header.type));
  PutU64(stream, static_cast<uint64_t>(header.time));
  PutU32(stream, static_cast<uint32_t>(header.extra.size()));
  stream.insert(stream.end(), header.extra.begin(), header.extra.end());
  stream.push_back(0);
  stream.push_back(0);
}

// --- scrambling ---------------------------------------------------------------------

void DataYfs::XorWithKey(std::span<const uint8_t> key, std::span<uint8_t> data, int64_t index, int64_t length) {
  if (key.data() == nullptr || key.empty() || !RegionOk(data, index, length)) return;
  YfsChunkCodec::ApplyKey(data.data() + index, static_cast<size_t>(length), key, 0);
}

// Walks the region by the stride and replaces each byte with the running XOR of everything visited
// so far, seeded with the last byte. With stride 2, the bytes 1 2 4 start from 4: position 1
// becomes 4^2 = 6, position 0 becomes 6^1 = 7 and position 2 becomes 7^4 = 3, giving 7 6 3. The
// stride and size checks throw before the region is changed.
void DataYfs::XorEncrypt(std::span<uint8_t> data, int64_t index, int64_t length) {
  // One byte would scramble to 0 and could not be restored, so the walk needs two.
  if (!RegionOk(data, index, length) || length < 2) return;
  const int64_t n = length;
  const int64_t step = WalkStep(n);
  uint8_t* region = data.data() + index;
  CacheBuffer::Buffer scratch = WalkScratch(n);
  uint8_t acc = region[n - 1];
  int64_t p = n - 1;  // stands for -1: the first visit lands on step - 1
  for (int64_t k = 0; k < n; ++k) {
    p += step;
    if (p >= n) p -= n;
    acc ^= region[p];
    scratch[static_cast<size_t>(p)] = acc;
  }
  std::memcpy(region, scratch.data(), static_cast<size_t>(n));
  CacheBuffer::Recycle(scratch);
}

// Undoes XorEncrypt: each scrambled byte is the one visited before it XORed with the plain byte,
// so XORing neighbours in visiting order gives the plain byte back. With stride 2, 7 6 3 yields
// 3^7 = 4 at position 2, 7^6 = 1 at position 0 and lastly 6^4 = 2 at position 1. The stride must
// be the one used for scrambling.
void DataYfs::XorDecrypt(std::span<uint8_t> data, int64_t index, int64_t length) {
  if (!RegionOk(data, index, length) || length < 2) return;
  const int64_t n = length;
  const int64_t step = WalkStep(n);
  uint8_t* region = data.data() + index;
  CacheBuffer::Buffer scratch = WalkScratch(n);
  // Walk backwards from the last visit, which is always n - 1.
  int64_t p = n - 1;
  // The loop stops one visit short, since the first visited position has no predecessor. The walk
  // ends on n - 1 because n strides add up to a multiple of n.
  for (int64_t k = n; k >= 2; --k) {
    int64_t prev = p - step;
    if (prev < 0) prev += n;
    scratch[static_cast<size_t>(p)] = region[prev] ^ region[p];
    p = prev;
  }
  // The first visit was seeded with the plain last byte, which the loop's first round has already
  // restored in scratch.
  scratch[static_cast<size_t>(p)] = scratch[static_cast<size_t>(n - 1)] ^ region[p];
  std::memcpy(region, scratch.data(), static_cast<size_t>(n));
  CacheBuffer::Recycle(scratch);
}

// --- compression layer --------------------------------------------------------------

void DataYfs::CompressLZ4(std::istream& inStream, std::ostream& outStream) {
  YfsChunkCodec::Encode(inStream, outStream);
}

void DataYfs::DecompressLZ4(std::istream& inStream, std::ostream& outStream) {
  YfsChunkCodec::Decode(inStream, outStream);
}

// --- reading ------------------------------------------------------------------------

DataYfs::FileTable DataYfs::GetFileInfo(std::span<uint8_t> data, int64_t start, int64_t length) {
  // A missing array is reported as size -1, which sets it apart from an empty one in the message.
  const int64_t size = data.data() == nullptr ? -1 : static_cast<int64_t>(data.size());
  if (start < 0 || size < 0 || length <= 0 || start >= size || length > size - start) {
    throw std::invalid_argument(
        Format("DataYfs.GetFileInfo argument error: data {0} start {1} length {2}", {S(size), S(start), S(length)}));
  }
  // This changes the caller's bytes, so a second call on the same region would unscramble plain
  // data and parse garbage.
  XorDecrypt(data, start, length);
  FileTable table;
  const uint8_t* base = data.data();
  const int64_t end = start + length;
  for (int64_t pos = start; pos < end;) {
    const int64_t entryAt = pos;
    const size_t n = base[pos++];
    // After the name come 13 bytes: start 4, length 4, flag 1, crc 4. Checking for the name and
    // these together covers all the reads below; an entry with a 3-byte name takes 1 + 3 + 13 = 17
    // bytes.
    if (end - pos < static_cast<int64_t>(n) + 13) {
      throw std::runtime_error("DataYfs fileinfo data error: entry at " + S(entryAt) + " runs past the table end " +
                               S(end));
    }
    FileInfo info;
    info.name.assign(reinterpret_cast<const char*>(base + pos), n);
    pos += static_cast<int64_t>(n);
    info.start = ReadI32(base + pos);
    info.length = ReadI32(base + pos + 4);
    info.flag = base[pos + 8];
    info.crc = ReadU32(base + pos + 9);
    pos += 13;
    // Only the sign is checked here. Whether an entry fits the body is left to Slice, so a table
    // with one overlong entry still loads.
    if (info.start < 0 || info.length < 0) {
      throw std::runtime_error(
          Format("DataYfs fileinfo data error: start {0} length {1}", {S(info.start), S(info.length)}));
    }
    // entries.size() is the position this entry is about to take, so the index must be filled
    // before the push_back, and before info is moved from.
    if (!table.byName.emplace(info.name, table.entries.size()).second) {
      throw std::runtime_error("DataYfs fileinfo data error: repeated name " + info.name);
    }
    table.entries.push_back(std::move(info));
  }
  return table;
}

std::unique_ptr<DataYfs> DataYfs::Load(std::span<uint8_t> data) {
  if (data.data() == nullptr || data.empty()) return nullptr;
  std::optional<Header> header;
  const int32_t bodyOffset = GetHeader(data, header);
  if (bodyOffset == 0) return nullptr;
  try {
    // The key comes off piece by piece as the chunk reader first touches the bytes, so
    // each payload is unscrambled while in cache; the body is sized from the chunk
    // heads, allocated once and never regrown. Afterwards `data` is unscrambled, as if
    // the key had been removed in one pass first.
    std::unique_ptr<DataYfs> archive(new DataYfs());
    // The callback sets the buffer and its size together once the decoder knows the decoded size,
    // so the checks below work on the size actually allocated.
    YfsChunkCodec::DecodeKeyed(data.subspan(static_cast<size_t>(bodyOffset)), key(), [&](size_t size) {
      archive->buffer_.reset(AllocateBody(size));
      archive->bufferSize_ = size;
      return std::span<uint8_t>(archive->buffer_.get(), size);
    });
    const size_t bodySize = archive->bufferSize_;
    const std::span<uint8_t> body(archive->buffer_.get(), bodySize);

    if (bodySize < 8) throw std::runtime_error("DataYfs data error: body of " + S(bodySize) + " bytes has no lengths");
    const int32_t totalLength = ReadI32(&body[0]);
    const int32_t dataStart = ReadI32(&body[4]);
    // A body longer than totalLength is accepted; only a shorter one is refused.
    if (static_cast<int64_t>(bodySize) < totalLength) {
      throw std::runtime_error(
          Format("DataYfs data error: TotalLength {0} ActualLength {1}", {S(totalLength), S(bodySize)}));
    }
    if (totalLength < dataStart) {
      throw std::runtime_error(
          Format("DataYfs data error: DataStart {0} TotalLength {1}", {S(dataStart), S(totalLength)}));
    }
    // The table lies between the two lengths and dataStart: a single 17-byte entry gives dataStart
    // 25. The subtraction is 64-bit, and a dataStart of 8 or less gives a length that GetFileInfo
    // refuses, so a loaded archive has 8 < dataStart <= totalLength <= body size.
    archive->fileInfos_ = GetFileInfo(body, 8, static_cast<int64_t>(dataStart) - 8);
    archive->totalLength_ = totalLength;
    archive->dataStart_ = dataStart;
    archive->header_ = std::move(*header);
    return archive;
  } catch (const std::exception& e) {
    // Failed allocations end up here too, since std::bad_alloc is a std::exception; the partly
    // filled archive is freed on the way out.
    Engine::Log::Error(e.what());
  }
  return nullptr;
}

std::span<const uint8_t> DataYfs::Slice(const FileInfo& info) const {
  // The sum is 64-bit because two int32 values may exceed 32 bits. With dataStart 25, start 10 and
  // length 5, the entry covers bytes 35 to 39, so the body needs at least 40. After Dispose the
  // missing buffer makes this throw.
  const int64_t begin = static_cast<int64_t>(dataStart_) + info.start;
  if (!buffer_ || begin + info.length > static_cast<int64_t>(bufferSize_)) {
    throw std::out_of_range(Format("DataYfs.Get argument error: name {0} start {1} length {2} body {3}",
                                   {info.name, S(info.start), S(info.length), S(bufferSize_)}));
  }
  return {buffer_.get() + begin, static_cast<size_t>(info.length)};
}

std::optional<std::vector<uint8_t>> DataYfs::Get(std::string_view name) const {
  if (name.empty() || !buffer_) return std::nullopt;
  const FileInfo* info = fileInfos_.Find(name);
  if (!info) return std::nullopt;
  const std::span<const uint8_t> bytes = Slice(*info);
  // An entry of length zero gives an empty vector, which is different from the nullopt for an
  // unknown name.
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Ends the life of every span Slice has handed out. The header and the two lengths keep their
// values, and a repeated call does nothing more.
void DataYfs::Dispose() {
  fileInfos_ = FileTable();
  buffer_.reset();
  bufferSize_ = 0;
}

// --- writing ------------------------------------------------------------------------

void DataYfs::AddFile(std::vector<uint8_t>& infoStream, std::vector<uint8_t>& dataStream, std::string_view name,
                      uint32_t crc, std::span<const uint8_t> data, int64_t offset, int64_t length, uint8_t flag) {
  // The table stores the name's length in one byte; cutting the name would silently
  // change the entry, so a longer one is refused.
  if (name.size() > MAX_NAME_LENGTH) {
    throw std::length_error("DataYfs.AddFile name of " + S(name.size()) +
                            " bytes is longer than 255: " + std::string(name));
  }
  // length is compared first so that size - length below cannot go negative, and offset + length
  // is never computed unchecked.
  if (offset < 0 || length < 0 || length > static_cast<int64_t>(data.size()) ||
      offset > static_cast<int64_t>(data.size()) - length) {
    throw std::out_of_range("DataYfs.AddFile argument error: data " + S(data.size()) + " offset " + S(offset) +
                            " length " + S(length));
  }
  // An entry's start is stored in 32 bits and read back as signed, so the data area has to stay
  // within that range.
  if (length > kInt32Max - static_cast<int64_t>(dataStream.size())) {
    throw std::length_error("DataYfs.AddFile data area would pass 2147483647 bytes at " + std::string(name));
  }
  infoStream.push_back(static_cast<uint8_t>(name.size()));
  infoStream.insert(infoStream.end(), name.begin(), name.end());
  // The entry's start is the data area's size before its bytes are added, so this must run ahead
  // of the insert below. With 10 bytes already there, a 5-byte entry gets start 10, and the next
  // one 15.
  PutU32(infoStream, static_cast<uint32_t>(dataStream.size()));
  PutU32(infoStream, static_cast<uint32_t>(length));
  infoStream.push_back(flag);
  PutU32(infoStream, crc);
  dataStream.insert(dataStream.end(), data.begin() + offset, data.begin() + offset + length);
}

std::vector<uint8_t> DataYfs::BuildArchive(const Header& header, std::span<const uint8_t> table,
                                           std::span<const uint8_t> data) {
  // A body without entries is refused by every reader; writing one would pass a lost
  // archive off as a success.
  if (table.empty()) throw std::invalid_argument("DataYfs archive error: the file table is empty");
  // The 8 counts the two lengths at the front of the body. A 17-byte table and 5 bytes of data
  // give a total of 30.
  const int64_t total = static_cast<int64_t>(table.size()) + static_cast<int64_t>(data.size()) + 8;
  if (total > kInt32Max) throw std::length_error("DataYfs archive error: body of " + S(total) + " bytes");

  std::vector<uint8_t> scrambled(table.begin(), table.end());
  // Works on a copy, as the caller's table is read-only. It throws when the table's length shares
  // a factor with the stride, so whether an archive can be built depends on the table's exact
  // size.
  XorEncrypt(scrambled, 0, static_cast<int64_t>(scrambled.size()));
  std::vector<uint8_t> lengths;
  PutU32(lengths, static_cast<uint32_t>(total));
  // dataStart is counted from the start of the body, not of the file, as Load reads it.
  PutU32(lengths, static_cast<uint32_t>(table.size() + 8));

  std::vector<uint8_t> out;
  WriteHeader(out, header);
  const size_t bodyAt = out.size();
  YfsChunkCodec::Writer writer([&out](const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); });
  writer.Write(lengths);
  writer.Write(scrambled);
  writer.Write(data);
  // Flush has to come before the key is applied, because XorWithKey only covers bytes that have
  // already reached out.
  writer.Flush();
  // Starts at bodyAt so that the header stays readable without the key.
  XorWithKey(key(), out, static_cast<int64_t>(bodyAt), static_cast<int64_t>(out.size() - bodyAt));
  return out;
}

// Keeps the full archive's entries that the patch does not name, in their order, then appends the
// patch's own unflagged ones. If the full archive has a, b and c, and the patch has b with flag 0
// and c with flag 1, the result holds a and the patch's b. A bad full archive returns before the
// patch bytes are touched.
int32_t DataYfs::Merge(const std::filesystem::path& fullPath, std::vector<uint8_t>* fullPackData,
                       std::vector<uint8_t>* patchPackData) {
  if (!fullPackData || !patchPackData) return MERGE_NO_DATA;
  const std::unique_ptr<DataYfs> full = Load(*fullPackData);
  if (!full) return MERGE_BAD_ARCHIVE;
  const std::unique_ptr<DataYfs> patch = Load(*patchPackData);
  if (!patch) return MERGE_BAD_ARCHIVE;

  std::vector<uint8_t> bytes;
  try {
    std::vector<uint8_t> table, data;
    data.reserve(full->bufferSize_ + patch->bufferSize_);
    for (const FileInfo& e : full->fileInfos_.entries) {
      if (patch->fileInfos_.Find(e.name)) continue;
      const std::span<const uint8_t> slice = full->Slice(e);
      // The flag is left at its default 0, so a non-zero flag in the full archive is not carried
      // over.
      AddFile(table, data, e.name, e.crc, slice, 0, static_cast<int64_t>(slice.size()));
    }
    // A patch entry with a non-zero flag adds nothing, and its full entry was skipped above.
    for (const FileInfo& e : patch->fileInfos_.entries) {
      if (e.flag != 0) continue;
      const std::span<const uint8_t> slice = patch->Slice(e);
      AddFile(table, data, e.name, e.crc, slice, 0, static_cast<int64_t>(slice.size()));
    }
    // Version, type and extra text are fixed here, not taken from either input. If the patch
    // deletes every entry, BuildArchive refuses the empty table and the merge ends as
    // MERGE_WRITE_FAILED.
    bytes = BuildArchive(Header{2, 1, NowTicks(), kMergedExtra}, table, data);
  } catch (const std::out_of_range& e) {
    // An entry reaching past its body: the archive is damaged after all.
    Engine::Log::Error(e.what());
    // This handler must precede the general one: std::out_of_range is also a std::exception and
    // would otherwise be reported as a failed write.
    return MERGE_BAD_ARCHIVE;
  } catch (const std::exception& e) {
    Engine::Log::Error(std::string("DataYfs merge failed: ") + e.what());
    return MERGE_WRITE_FAILED;
  }
  std::string error;
  if (!Engine::WriteFileReplacing(fullPath, bytes, error)) {
    Engine::Log::Error("DataYfs merge failed: " + error);
    return MERGE_WRITE_FAILED;
  }
  return MERGE_OK;
}

// --- helpers ------------------------------------------------------------------------

uint32_t DataYfs::Crc32(std::span<const uint8_t> data) { return Crc32Update(0, data); }

// The inversion on entry undoes the one made on return, which lets a finished CRC be passed back
// in to continue. With no data the two cancel and crc comes back unchanged.
uint32_t DataYfs::Crc32Update(uint32_t crc, std::span<const uint8_t> data) {
  uint32_t c = crc ^ 0xFFFFFFFFu;
  for (uint8_t b : data) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

int64_t DataYfs::NowTicks() {
  constexpr int64_t kUnixEpochTicks = 621355968000000000LL;  // 1970-01-01 in ticks since 0001-01-01
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // Seconds become ticks by 10,000,000 and nanoseconds by a division by 100. The zone offset is
  // added to get local time, so one hour ahead of UTC adds 36,000,000,000 ticks.
  return kUnixEpochTicks + (static_cast<int64_t>(ts.tv_sec) + local.tm_gmtoff) * 10000000LL + ts.tv_nsec / 100;
}

}  // namespace QuonCore::Resource
