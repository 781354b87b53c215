// Session packages from the server, as the client's decoder reads them, and the pure
// readers beside it: callbacks only see payloads inside the package; the completeness
// tests agree with each other; message ids and client messages stay in bounds; the
// handshake records parse or refuse without harm.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "network/HandshakeData.h"
#include "network/SessionPackage.h"
#include "network/UdpClientWrapper.h"

using QuonCore::Network::HandshakeData;
using QuonCore::Network::HandshakeResponseData;
using QuonCore::Network::SessionPackage;
using QuonCore::Network::UdpClientWrapper;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckRange(int32_t index, int32_t length, size_t size) {
  Check(index >= 0 && length >= 0 && static_cast<size_t>(index) + static_cast<size_t>(length) <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Packages are at most a few megabytes; the decoder takes its length from outside.
  if (size > (1 << 20)) return 0;
  const std::vector<uint8_t> package(data, data + size);
  const auto n = static_cast<int32_t>(size);

  UdpClientWrapper::Handlers h;
  int calls = 0;
  h.m_OnHandshake = [&](const HandshakeResponseData&) { ++calls; };
  h.m_OnKick = [&] { ++calls; };
  h.m_OnReponse = [&](int32_t id, const std::vector<uint8_t>& d, int32_t index, int32_t length) {
    Check(id > 0);
    Check(&d == &package);
    CheckRange(index, length, size);
    ++calls;
  };
  h.m_OnPush = [&](uint16_t, int32_t, int32_t, const std::vector<uint8_t>& d, int32_t index, int32_t length) {
    Check(&d == &package);
    CheckRange(index, length, size);
    ++calls;
  };
  int replies = 0;
  UdpClientWrapper::Decode(package, n, h, [&] { ++replies; });
  Check(calls + replies <= 1);
  // A shorter valid length than the buffer: nothing past it is read.
  if (size > 4) UdpClientWrapper::Decode(package, n - 1, h, [&] { ++replies; });

  const bool complete = SessionPackage::CheckComplete(data, n);
  Check(!(complete && SessionPackage::CannotComplete(data, size)));

  for (size_t offset = 0; offset < std::min<size_t>(size, 8); ++offset) {
    if (const auto id = SessionPackage::ReadMsgId(data, size, offset)) {
      Check(id->length >= 1 && id->length <= 5 && offset + static_cast<size_t>(id->length) <= size);
      Check(id->value <= 0x7FFFFFFF);
      std::vector<uint8_t> again;
      SessionPackage::WriteMsgId(again, id->value);
      Check(again.size() <= static_cast<size_t>(id->length));
    }
  }
  if (const auto m = SessionPackage::ParseClientMessage(data, size)) {
    Check(m->payloadOffset + m->payloadLength == size);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto r = HandshakeResponseData::FromJson(text))
    Check(HandshakeResponseData::FromJson(r->ToJson()).has_value());
  if (const auto d = HandshakeData::FromJson(text)) Check(HandshakeData::FromJson(d->ToJson()).has_value());
  return 0;
}
