/*
 * Turns a list of encoded assets into one block of bytes and back. Write lays down a fixed header,
 * the table of entries and then the payloads back to back, with checksums over all three. Read
 * checks them in an order where later steps rely on earlier ones: header, table bounds and
 * checksum, entries, then payload checksums. An Image is returned only after every check has
 * passed, and its entries hold offsets into the bytes it owns.
 */
#include "BundleFile.h"

#include <algorithm>
#include <unordered_set>

#include "ByteIO.h"

namespace Engine {

namespace {
constexpr uint32_t kMaxAssets = 1u << 24;
// Smallest table entry: name length, a one-byte name, kind, reserved, offset, length, crc.
constexpr uint64_t kMinEntryBytes = 2 + 1 + 1 + 1 + 8 + 8 + 4;

std::shared_ptr<const BundleFile::Image> Refuse(std::string* error, const char* why) {
  if (error) *error = why;
  return nullptr;
}

// The length limit also keeps the casts to the 16-bit name length fields in Write lossless.
bool ValidName(std::string_view name) {
  return !name.empty() && name.size() <= BundleFile::kMaxNameLength && name.find('\0') == std::string_view::npos;
}
}  // namespace

// A linear scan over the stored order; names are unique in an image from Read, so the first match
// is the only one.
int32_t BundleFile::Image::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

std::optional<std::vector<uint8_t>> BundleFile::Write(const std::string& bundleName,
                                                      const std::vector<EncodedAsset>& assets, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (!ValidName(bundleName)) return fail("bad bundle name");
  if (assets.size() > kMaxAssets) return fail("too many assets");
  // Holds views into the names in assets, which must stay unchanged during the call.
  std::unordered_set<std::string_view> seen;
  for (const auto& a : assets) {
    if (!ValidName(a.name)) return fail("bad asset name \"" + a.name + "\"");
    if (!seen.insert(a.name).second) return fail("repeated asset name \"" + a.name + "\"");
  }

  std::vector<uint8_t> table;
  ByteWriter t(table);
  t.U16(static_cast<uint16_t>(bundleName.size()));
  t.Text(bundleName);
  uint64_t offset = 0;  // relative to the payload area; fixed up below
  std::vector<size_t> offsetFields;
  for (const auto& a : assets) {
    t.U16(static_cast<uint16_t>(a.name.size()));
    t.Text(a.name);
    t.U8(static_cast<uint8_t>(a.kind));
    t.U8(0);
    // The final offset depends on the size of the finished table, so the position of the field is
    // kept for patching.
    offsetFields.push_back(t.size());
    t.U64(offset);
    t.U64(a.payload.size());
    t.U32(Crc32(a.payload));
    offset += a.payload.size();
  }
  const uint64_t dataStart = kHeaderSize + table.size();
  // With bundle name "ab" and two one-byte asset names the table takes 4 + 2 * 25 = 54 bytes, so
  // payloads start at 48 + 54 = 102; if the first is 10 bytes long, the second starts at 112.
  for (size_t i = 0, at = 0; i < assets.size(); at += assets[i].payload.size(), ++i) {
    t.PatchU64(offsetFields[i], dataStart + at);
  }

  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(dataStart + offset));
  ByteWriter w(out);
  w.Bytes({reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic});
  w.U16(kVersion);
  w.U16(static_cast<uint16_t>(kHeaderSize));
  w.U32(0);  // flags
  w.U64(dataStart + offset);
  w.U32(static_cast<uint32_t>(assets.size()));
  w.U32(static_cast<uint32_t>(table.size()));
  w.U32(Crc32(table));
  w.U32(0);
  w.U32(0);
  // Covers the 44 header bytes written so far. It must stay the last header field, because Read
  // checks exactly the header without its final four bytes.
  w.U32(Crc32(out));
  w.Bytes(table);
  for (const auto& a : assets) w.Bytes(a.payload);
  return out;
}

std::shared_ptr<const BundleFile::Image> BundleFile::Read(std::vector<uint8_t> bytes, std::string* error) {
  const std::span<const uint8_t> file(bytes);
  if (file.size() < kHeaderSize || !std::equal(kMagic, kMagic + sizeof kMagic, file.begin())) {
    return Refuse(error, "not a bundle file");
  }
  ByteReader h(file.first(kHeaderSize));
  h.Bytes(sizeof kMagic);
  const uint16_t version = h.U16();
  const uint16_t headerSize = h.U16();
  const uint32_t flags = h.U32();
  const uint64_t fileSize = h.U64();
  const uint32_t count = h.U32();
  const uint32_t tableSize = h.U32();
  const uint32_t tableCrc = h.U32();
  const uint32_t reserved1 = h.U32();
  const uint32_t reserved2 = h.U32();
  const uint32_t headerCrc = h.U32();
  // Tested before any header field is believed, so a damaged version number is reported as damage
  // and not as an unsupported version.
  if (Crc32(file.first(kHeaderSize - 4)) != headerCrc) return Refuse(error, "header checksum mismatch");
  if (version != kVersion) return Refuse(error, "unsupported bundle version");
  if (headerSize != kHeaderSize || flags != 0 || reserved1 != 0 || reserved2 != 0) {
    return Refuse(error, "unsupported header layout");
  }
  if (fileSize != file.size()) return Refuse(error, "file length does not match the header (truncated?)");
  // The subtraction cannot wrap, since files shorter than the header were refused at the top.
  if (tableSize > file.size() - kHeaderSize) return Refuse(error, "table runs past the end of the file");
  const auto tableBytes = file.subspan(kHeaderSize, tableSize);
  if (Crc32(tableBytes) != tableCrc) return Refuse(error, "table checksum mismatch");
  // Bounds the reserve below by what the table could really hold: a 54-byte table claiming 3
  // assets would need at least 75 bytes and is refused. The product is computed in 64 bits, so it
  // cannot overflow.
  if (count > kMaxAssets || count * kMinEntryBytes > tableSize)
    return Refuse(error, "asset count does not fit the table");

  auto image = std::make_shared<Image>();
  ByteReader t(tableBytes);
  const uint16_t bundleNameLen = t.U16();
  image->bundleName = t.String(bundleNameLen);
  if (!t.ok() || !ValidName(image->bundleName)) return Refuse(error, "bad bundle name");
  const uint64_t dataStart = kHeaderSize + static_cast<uint64_t>(tableSize);
  image->entries.reserve(count);
  std::unordered_set<std::string> seen;
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    const uint16_t nameLen = t.U16();
    e.name = t.String(nameLen);
    const uint8_t kind = t.U8();
    const uint8_t reserved = t.U8();
    e.offset = t.U64();
    e.length = t.U64();
    e.crc = t.U32();
    // One test covers the whole entry, as failed reads return zeros and leave the error flag set.
    if (!t.ok()) return Refuse(error, "table truncated");
    if (!ValidName(e.name)) return Refuse(error, "bad asset name");
    if (!IsKnownAssetKind(kind) || reserved != 0) return Refuse(error, "unknown asset kind");
    // Comparing the length with the space left avoids adding offset and length, which could
    // overflow; the test before it keeps that subtraction from wrapping.
    if (e.offset < dataStart || e.offset > fileSize || e.length > fileSize - e.offset) {
      return Refuse(error, "payload outside the file");
    }
    if (!seen.insert(e.name).second) return Refuse(error, "repeated asset name");
    e.kind = static_cast<AssetKind>(kind);
    image->entries.push_back(std::move(e));
  }
  // The count and the table size must agree exactly, so leftover bytes are an error too.
  if (!t.AtEnd()) return Refuse(error, "table has trailing bytes");
  for (const auto& e : image->entries) {
    if (Crc32(file.subspan(static_cast<size_t>(e.offset), static_cast<size_t>(e.length))) != e.crc) {
      return Refuse(error, "payload checksum mismatch");
    }
  }
  // The span above looks into this vector, so the move comes after the last check that uses it.
  image->bytes = std::move(bytes);
  return image;
}

}  // namespace Engine
