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

// The Send of both socket drivers: checks the arguments, wraps the buffer in a pooled
// packet and queues it (`queue` none: not connected). False when nothing was queued;
// the reason went to `listener` or the log. Main thread.
bool QueueSend(ISocketListener& listener, PacketQueue* queue, CacheBuffer::Buffer data, int32_t length);

}  // namespace QuonCore::Network
