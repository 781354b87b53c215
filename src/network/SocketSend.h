#pragma once
#include <cstdint>
#include <memory>

#include "Packet.h"
#include "core/BlockQueue.h"
#include "core/CacheBuffer.h"

namespace QuonCore::Network {

class ISocketListener;

inline constexpr const char* kNotConnected = "未与服务器建立连接";
inline constexpr const char* kSendQueueFull = "TcpClient发送队列已满，网络包进入队列失败";

using PacketQueue = BlockQueue<std::unique_ptr<Packet>>;

// The first step of both socket drivers' Send: checks the arguments and wraps the buffer
// in a pooled packet. None, with the reason reported to `listener` as SEND_FAIL, for a
// bad length or when not connected. Main thread.
std::unique_ptr<Packet> MakeSendPacket(ISocketListener& listener, bool connected, CacheBuffer::Buffer data,
                                       int32_t length);

// MakeSendPacket, then into the bounded `queue` (none: not connected); a full queue drops
// the packet with the log line. False when nothing was queued. Main thread.
bool QueueSend(ISocketListener& listener, PacketQueue* queue, CacheBuffer::Buffer data, int32_t length);

}  // namespace QuonCore::Network
