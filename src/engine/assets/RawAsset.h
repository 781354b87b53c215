#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Asset.h"

namespace Engine {

// A file's bytes as they were packed (text, scripts, data the engine does not read).
class RawAsset : public Asset {
 public:
  RawAsset(std::string name, std::vector<uint8_t> bytes) : Asset(std::move(name)), bytes_(std::move(bytes)) {}
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::string_view text() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

 protected:
  void ReleaseData() override { std::vector<uint8_t>().swap(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace Engine
