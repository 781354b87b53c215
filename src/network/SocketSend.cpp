/*
 * Checks an outgoing buffer, wraps it in a pooled packet and queues it for a socket driver's send
 * loop. Bad arguments and a missing connection reach the listener, while a full queue is only
 * logged.
 */
#include "SocketSend.h"

#include "ISocketListener.h"
#include "TcpError.h"
#include "TcpEventType.h"
#include "diagnostics/Debuger.h"

namespace QuonCore::Network {

std::unique_ptr<Packet> MakeSendPacket(ISocketListener& listener, bool connected, CacheBuffer::Buffer data,
                                       int32_t length) {
  auto packet = Packet::Get();
  packet->data = std::move(data);
  packet->length = length;
  // The buffer is already in the packet, so a refusal recycles both together. Length is checked
  // first, so a bad length is the error reported even without a connection.
  if (length <= 0 || static_cast<size_t>(length) > packet->data.size()) {
    Packet::Recycle(std::move(packet));
    listener.OnException(ToInt(TcpEventType::SEND_FAIL), TcpError::InvalidArgument("length"));
    return nullptr;
  }
  if (!connected) {
    Packet::Recycle(std::move(packet));
    listener.OnException(ToInt(TcpEventType::SEND_FAIL), TcpError::Logic(kNotConnected));
    return nullptr;
  }
  return packet;
}

bool QueueSend(ISocketListener& listener, PacketQueue* queue, CacheBuffer::Buffer data, int32_t length) {
  auto packet = MakeSendPacket(listener, queue != nullptr, std::move(data), length);
  if (!packet) return false;
  if (!queue->Enqueue(std::move(packet))) {
    Packet::Recycle(std::move(packet));
    Util::Debuger::LogErrorInMainThread(kSendQueueFull);
    return false;
  }
  return true;
}

}  // namespace QuonCore::Network
