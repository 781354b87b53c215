#pragma once
// Script archives built byte by byte from the documented layout, without the code
// under test, so reader and writer are each checked against the format itself.
#include <cstdint>
#include <string>
#include <vector>

#include "storage/DataYfs.h"

namespace YfsFixtures {

using Bytes = std::vector<uint8_t>;
using QuonCore::Resource::DataYfs;

inline Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline void PutI32(Bytes& out, int64_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
}

inline void PutVarint(Bytes& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The visiting order of the chained walk, straight from its definition.
inline std::vector<int64_t> WalkOrder(int64_t n) {
  std::vector<int64_t> order;
  const int64_t step = DataYfs::CYPHER_STEP();
  for (int64_t k = 1; k <= n; ++k) order.push_back((k * (step % n) - 1 + n) % n);
  return order;
}

inline Bytes RefEncrypt(const Bytes& plain) {
  const int64_t n = static_cast<int64_t>(plain.size());
  Bytes out(plain.size());
  uint8_t acc = plain[n - 1];
  for (int64_t p : WalkOrder(n)) {
    acc ^= plain[p];
    out[p] = acc;
  }
  return out;
}

inline Bytes TableEntry(const std::string& name, int64_t start, int64_t length, uint8_t flag = 0,
                        uint32_t crc = 0) {
  Bytes out{static_cast<uint8_t>(name.size())};
  out.insert(out.end(), name.begin(), name.end());
  PutI32(out, start);
  PutI32(out, length);
  out.push_back(flag);
  PutI32(out, crc);
  return out;
}

// A body: the two lengths, the table scrambled by the walk (when long enough), the data.
inline Bytes Body(int64_t totalLength, int64_t dataStart, const Bytes& plainTable, const Bytes& data) {
  Bytes out;
  PutI32(out, totalLength);
  PutI32(out, dataStart);
  const Bytes table = plainTable.size() >= 2 ? RefEncrypt(plainTable) : plainTable;
  out.insert(out.end(), table.begin(), table.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// A well-formed body for `entries` of (name, bytes), in order and without gaps.
inline Bytes BodyOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  Bytes table, data;
  for (const auto& [name, bytes] : entries) {
    const Bytes t = TableEntry(name, static_cast<int64_t>(data.size()), static_cast<int64_t>(bytes.size()));
    table.insert(table.end(), t.begin(), t.end());
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  const auto dataStart = static_cast<int64_t>(table.size()) + 8;
  return Body(dataStart + static_cast<int64_t>(data.size()), dataStart, table, data);
}

inline Bytes RawChunk(const Bytes& bytes) {
  Bytes out;
  PutVarint(out, 0);
  PutVarint(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

inline Bytes Header(int64_t version = 2, int64_t type = 1, const std::string& extra = "d version:2") {
  Bytes out;
  PutI32(out, version);
  PutI32(out, type);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(i + 1));  // time, informative
  PutI32(out, static_cast<int64_t>(extra.size()));
  out.insert(out.end(), extra.begin(), extra.end());
  out.push_back(0);
  out.push_back(0);
  return out;
}

// A whole file: a header, then the compressed body XORed with the archive key.
inline Bytes FileFromPacked(const Bytes& packed, const Bytes& header = Header()) {
  Bytes out = header;
  const auto key = DataYfs::key();
  for (size_t i = 0; i < packed.size(); ++i) out.push_back(packed[i] ^ key[i % key.size()]);
  return out;
}

inline Bytes FileFromBody(const Bytes& body) { return FileFromPacked(RawChunk(body)); }

// An archive made by the writer under test.
struct Entry {
  std::string name;
  std::string bytes;
  uint8_t flag = 0;
  uint32_t crc = 0;
};

inline Bytes Written(const std::vector<Entry>& entries) {
  Bytes table, data;
  for (const Entry& e : entries) {
    const Bytes b = B(e.bytes);
    DataYfs::AddFile(table, data, e.name, e.crc, b, 0, static_cast<int64_t>(b.size()), e.flag);
  }
  return DataYfs::BuildArchive(DataYfs::Header{2, 1, 0, "d version:2"}, table, data);
}

// Deterministic bytes: text that compresses, or noise that does not.
inline std::string Text(size_t n, uint32_t seed = 1) {
  static const char* words[] = {"local ", "function ", "end\n", "return ", "self.", "if ", "then ", "= ",
                                "nil ", "true ", "for i = 1, #t do\n", "print(", ") ", "-- note\n"};
  std::string s;
  uint32_t x = seed;
  while (s.size() < n) {
    x = x * 1664525u + 1013904223u;
    s += words[(x >> 16) % (sizeof words / sizeof *words)];
  }
  s.resize(n);
  return s;
}

inline std::string Noise(size_t n, uint32_t seed = 7) {
  std::string s(n, '\0');
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace YfsFixtures
