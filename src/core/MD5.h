#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QuonCore {

// Incremental MD5 (RFC 1321) over data given in pieces.
class MD5 {
 public:
  MD5();
  ~MD5();
  MD5(const MD5&) = delete;
  MD5& operator=(const MD5&) = delete;

  void Update(const uint8_t* data, size_t length);
  // The 16-byte digest; the hasher then starts over.
  std::vector<uint8_t> Final();

  static std::vector<uint8_t> Compute(const uint8_t* data, size_t length);
  static std::vector<uint8_t> Compute(const std::vector<uint8_t>& data) { return Compute(data.data(), data.size()); }
  // A digest as hexadecimal text without separators.
  static std::string ToHex(const std::vector<uint8_t>& digest, bool upperCase);

 private:
  struct Context;
  std::unique_ptr<Context> ctx_;
};

}  // namespace QuonCore
