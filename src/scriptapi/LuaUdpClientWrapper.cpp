/*
 * Binds the UDP session client to Lua and carries its events from the UDP delivery thread to
 * scripts on the main thread. Many methods go straight to the client. Those that take a script
 * callback first make sure the frame task runs, then install a native function that copies the
 * event's data and posts a call to SessionInbox. That inbox is one mutex-guarded queue shared by
 * the sessions, and the task empties it once a frame. In the other direction, handshake tables are
 * read into HandshakeData, and routes, destinations and message ids are range-checked before they
 * are narrowed for the client.
 */
#include "LuaUdpClientWrapper.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/CoroutineMgr.h"
#include "lua/LuaBind.h"
#include "network/ServerAddress.h"
#include "network/UdpClientWrapper.h"

namespace QuonLua {

// The handshake response reaches Lua as {code = n, sys = {heartbeat = x}}.
template <>
struct LuaType<QuonCore::Network::HandshakeResponseData> {
  // The type text spells out the shape that Push builds, so a field added to one has to be added
  // to the other.
  static constexpr const char* kLuaName = "{code: integer, sys: {heartbeat: number}}";
  static int Push(lua_State* L, const QuonCore::Network::HandshakeResponseData& value) {
    // Five slots are the deepest point below: the outer table, the key "sys", the inner table, the
    // key "heartbeat" and its number.
    detail::EnsureStack(L, 5);
    lua_createtable(L, 0, 2);
    lua_pushstring(L, "code");
    lua_pushinteger(L, value.code);
    lua_rawset(L, -3);
    // This key stays on the stack while the inner table is built above it, ready for the last
    // rawset.
    lua_pushstring(L, "sys");
    lua_createtable(L, 0, 1);
    lua_pushstring(L, "heartbeat");
    lua_pushnumber(L, value.sys.heartbeat);
    // With key and value on top, the table is at -3. This rawset fills the inner table and pops
    // its pair; the next one then finds "sys" and the inner table on top and stores them in the
    // outer table.
    lua_rawset(L, -3);
    lua_rawset(L, -3);
    return 1;
  }
};

}  // namespace QuonLua

namespace QuonCore::Api {
namespace {

using Network::HandshakeData;
using Network::ServerAddress;
using Network::UdpClientWrapper;

// A string field of the table at `table` (raw access: no metamethod runs); absent or
// nil leaves `out` as it is, numbers are taken as their text. `arg` is the argument the
// table came in, for the error.
void ReadField(lua_State* L, int arg, int table, const char* key, std::string& out) {
  // The key is replaced by its value, so one slot is in use when the branches below run. Both ways
  // out pop it and leave the stack as the caller had it.
  QuonLua::detail::EnsureStack(L, 2);
  lua_pushstring(L, key);
  const int type = lua_rawget(L, table);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    size_t size = 0;
    // Converting a number changes only the copy on the stack, not the script's table: the integer
    // 12 is read as "12" and the field stays a number. The text belongs to Lua and is only sure to
    // live while the value is on the stack, so it is copied before the pop.
    const char* text = lua_tolstring(L, -1, &size);
    out.assign(text, size);
  } else if (type != LUA_TNIL) {
    lua_pop(L, 1);
    throw QuonLua::LuaArgError(arg, std::string("HandshakeData.sys.") + key + " must be a string");
  }
  lua_pop(L, 1);
}

// {sys = {platform, libVersion, clientBuildNumber, clientVersion}, user = {}}; nil is none.
std::optional<HandshakeData> ReadHandshake(lua_State* L, int index) {
  // The index must be absolute, as the Handshake binding's 2 is (1 is the session itself). A
  // negative one would point elsewhere once the key is pushed.
  if (lua_isnoneornil(L, index)) return std::nullopt;
  if (lua_type(L, index) != LUA_TTABLE) QuonLua::detail::ThrowTypeError(L, index, "table");
  HandshakeData data;
  QuonLua::detail::EnsureStack(L, 2);
  lua_pushstring(L, "sys");
  // A missing "sys" is accepted and leaves the strings of HandshakeData at their defaults. The
  // "user" field is not read at all.
  const int type = lua_rawget(L, index);
  if (type == LUA_TTABLE) {
    // ReadField pushes a key before it reads, so the table is passed by its absolute position
    // rather than as -1.
    const int sys = lua_gettop(L);
    try {
      ReadField(L, index, sys, "platform", data.sys.platform);
      ReadField(L, index, sys, "libVersion", data.sys.libVersion);
      ReadField(L, index, sys, "clientBuildNumber", data.sys.clientBuildNumber);
      ReadField(L, index, sys, "clientVersion", data.sys.clientVersion);
    } catch (...) {
      // ReadField has already popped its own value when it throws, so only the "sys" table is left
      // to remove before the error goes on.
      lua_pop(L, 1);
      throw;
    }
  } else if (type != LUA_TNIL) {
    lua_pop(L, 1);
    throw QuonLua::LuaArgError(index, "HandshakeData.sys must be a table");
  }
  lua_pop(L, 1);
  return data;
}

// Session callbacks arrive on the UDP delivery thread and reach the scripts on the main
// thread, in arrival order. They wait here rather than in the next-frame queue, which
// refuses actions once 4095 wait and would lose received messages; a frame task hands
// them to Lua every frame.
class SessionInbox {
 public:
  // Any thread.
  static void Post(std::function<void()> call) {
    // The lock covers just the append. Order in the queue is the order in which posters get the
    // lock, which is what gives scripts arrival order.
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }
  // Main thread: starts the delivery on the current scheduler's component unless it runs
  // (not through a coroutine queue, whose few slots it would keep). Without a scheduler
  // the calls wait for the next start.
  static void EnsureDelivery() {
    // Each callback setter comes through here, so a second session or a replaced callback must not
    // start a second task on the same queue.
    if (delivery_.IsRunning()) return;
    if (CoroutineMgr* mgr = CoroutineMgr::instance()) delivery_ = mgr->StartCoroutine(Deliver());
  }

 private:
  // Takes the whole queue each frame and runs it in order, then waits for the next frame. The
  // endless loop has no exit of its own; the task ends by being destroyed or by an exception.
  static Engine::FrameTask Deliver() {
    // The scheduler's release ends the task: what still waits goes with it, before the
    // Lua state its callbacks belong to.
    struct DropOnEnd {
      ~DropOnEnd() {
        std::deque<std::function<void()>> dropped;
        // Declared after the local queue, so the lock is released first and the dropped callbacks
        // are destroyed without the mutex held.
        std::lock_guard<std::mutex> lock(mutex_);
        dropped.swap(calls_);
      }
    } dropOnEnd;
    for (;;) {
      std::deque<std::function<void()>> calls;
      {
        // The swap empties the shared queue in one short step. The calls then run unlocked, so the
        // delivery thread can keep posting while scripts work; what it adds meanwhile waits for
        // the next pass.
        std::lock_guard<std::mutex> lock(mutex_);
        calls.swap(calls_);
      }
      for (auto& call : calls) call();
      co_yield Engine::NextFrame{};
    }
  }

  // Guards calls_ alone. delivery_ has no lock, which is why EnsureDelivery must stay on the main
  // thread.
  static inline std::mutex mutex_;
  static inline std::deque<std::function<void()>> calls_;
  static inline Engine::Coroutine delivery_;  // main thread
};

// The span borrows the text's memory without copying, so it must not outlive the string it was
// made from.
std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Payload bytes as a Lua string; copied, since the package buffer is reused.
std::string Payload(const std::vector<uint8_t>& data, int32_t index, int32_t length) {
  // Both values are known to be non-negative before the casts, and the sum is made in size_t so
  // that it can't overflow int32_t. With 14 bytes of data, index 4 and length 10 give the last ten
  // bytes; length 11 gives an empty string.
  if (index < 0 || length < 0 || static_cast<size_t>(index) + static_cast<size_t>(length) > data.size()) return {};
  return std::string(reinterpret_cast<const char*>(data.data()) + index, static_cast<size_t>(length));
}

}  // namespace

void RegisterLuaUdpClientWrapper(QuonLua::LuaEnv& env) {
  // The session protocol's package types, flags and lengths, for scripts that read packages.
  using W = UdpClientWrapper;
  QuonLua::LuaStaticClass(env, "QuonCore.Network.UdpClientWrapper")
      .Constant("TYPE_HANDSHAKE", W::TYPE_HANDSHAKE, {"Package type 1: handshake, JSON both ways"})
      .Constant("TYPE_HANDSHAKEACK", W::TYPE_HANDSHAKEACK, {"Package type 2: the client accepts the handshake"})
      .Constant("TYPE_HEARTBEAT", W::TYPE_HEARTBEAT, {"Package type 3: heartbeat, answered at once"})
      .Constant("TYPE_DATA", W::TYPE_DATA, {"Package type 4: a request, notify, response or push"})
      .Constant("TYPE_KICK", W::TYPE_KICK, {"Package type 5: the server ends the session"})
      .Constant("FLAG_REQUEST", W::FLAG_REQUEST, {"Data kind of a request (flag byte AND FLAG_MASK)"})
      .Constant("FLAG_NOTIFY", W::FLAG_NOTIFY, {"Data kind of a notify"})
      .Constant("FLAG_RESPONSE", W::FLAG_RESPONSE, {"Data kind of a response"})
      .Constant("FLAG_PUSH", W::FLAG_PUSH, {"Data kind of a push; bit 0 set when frame and sign follow"})
      .Constant("FLAG_MASK", W::FLAG_MASK, {"The flag byte's bits that give the data kind"})
      .Constant("MAX_LENGTH", W::MAX_LENGTH, {"A package body is shorter than this many bytes"})
      .Constant("MSG_ID_LENGTH_1", W::MSG_ID_LENGTH_1, {"Message ids below this take one byte"})
      .Constant("MSG_ID_LENGTH_2", W::MSG_ID_LENGTH_2, {"Message ids below this take two bytes"})
      .Constant("MSG_ID_LENGTH_3", W::MSG_ID_LENGTH_3, {"Message ids below this take three bytes"})
      .Constant("MSG_ID_LENGTH_4", W::MSG_ID_LENGTH_4, {"Message ids below this take four bytes; others five"});
  // Shared help text for the four callback setters, so they promise the same delivery.
  const char* const kDelivery = "called on the main thread in the next frame, in arrival order; nil removes it";
  const char* const kNothing = "sends nothing when a route or destination is outside 1..65535 or 0..65535";
  // The class takes the same Lua name as the constants above; the two names must stay equal for
  // scripts to find both in one place.
  QuonLua::LuaClass<UdpClientWrapper>(env, "QuonCore.Network.UdpClientWrapper",
                                      "A KCP session with a game server: handshake, heartbeat, requests, notifies, "
                                      "responses, pushes and kick; ids and phases are the script's")
      .Constructor<>({"A new session over its own UDP client, registered with the network manager"})
      .Method("RandomConv", &UdpClientWrapper::RandomConv,
              {"Picks a conversation id from 1 to 9999999 not used before in this process"})
      .Method("RandomLocalPort", &UdpClientWrapper::RandomLocalPort,
              {"Binds a random free local port from 10000 to 59999 not used before in this process (1000 tries; "
               "stays unbound when all fail)"})
      .Method("SetServerAddress",
              [](UdpClientWrapper& self, std::shared_ptr<ServerAddress> addr) { self.SetServerAddress(addr); },
              {"Sets the server; a worker resolves it and picks the endpoint packages go to; invalid ones are ignored",
               {{"addr"}}})
      .Method("SetKcpNoDelay", &UdpClientWrapper::SetKcpNoDelay,
              {"KCP's delay settings",
               {{"nodelay", "1 for no-delay mode"},
                {"interval", "internal update interval in milliseconds"},
                {"resend", "fast resend after this many skips; 0 off"},
                {"nc", "1 turns congestion control off"}}})
      .Method("SetKcpWndSize", &UdpClientWrapper::SetKcpWndSize,
              {"KCP's window sizes in packets", {{"sndwnd", "send window"}, {"rcvwnd", "receive window"}}})
      .Method("SetKcpMtu", &UdpClientWrapper::SetKcpMtu, {"KCP's largest datagram", {{"mtu", "bytes"}}})
      .Method("SetKcpMinRto", &UdpClientWrapper::SetKcpMinRto,
              {"KCP's smallest retransmission time-out", {{"minRto", "milliseconds"}}})
      .Method("SetOnHandshake",
              [](UdpClientWrapper& self, QuonLua::LuaCallback<void(Network::HandshakeResponseData)> f) {
                // An empty callback is cleared with nullptr, because a lambda wrapped round it
                // would still count as a set function. Calls already queued hold their own copy of
                // the old callback and still run.
                if (!f) return self.SetOnHandshake(nullptr);
                SessionInbox::EnsureDelivery();
                self.SetOnHandshake([f](const Network::HandshakeResponseData& data) {
                  // The data is captured by value: the reference belongs to the delivery thread's
                  // call, while the queued function runs later on the main thread.
                  SessionInbox::Post([f, data] { f.Call(data); });
                });
              },
              {"Sets the function told the server's handshake answer; answer it with HandshakeAck",
               {{"callback", kDelivery, {}, {"data"}}}})
      .Method("SetOnKick",
              [](UdpClientWrapper& self, QuonLua::LuaCallback<void()> f) {
                if (!f) return self.SetOnKick(nullptr);
                SessionInbox::EnsureDelivery();
                self.SetOnKick([f] { SessionInbox::Post([f] { f.Call(); }); });
              },
              {"Sets the function called when the server kicks the client", {{"callback", kDelivery}}})
      .Method("SetOnResponse",
              [](UdpClientWrapper& self, QuonLua::LuaCallback<void(int32_t, std::string)> f) {
                if (!f) return self.SetOnResponse(nullptr);
                SessionInbox::EnsureDelivery();
                self.SetOnResponse([f](int32_t msgId, const std::vector<uint8_t>& data, int32_t index, int32_t length) {
                  // The payload is copied while the lambda is being made, still on the delivery
                  // thread, so nothing queued refers to the package buffer.
                  SessionInbox::Post([f, msgId, payload = Payload(data, index, length)] { f.Call(msgId, payload); });
                });
              },
              {"Sets the function told each response: the request's message id and the payload bytes",
               {{"callback", kDelivery, {}, {"msgId", "payload"}}}})
      .Method("SetOnPush",
              [](UdpClientWrapper& self, QuonLua::LuaCallback<void(int32_t, int32_t, int32_t, std::string)> f) {
                if (!f) return self.SetOnPush(nullptr);
                SessionInbox::EnsureDelivery();
                self.SetOnPush([f](uint16_t routeId, int32_t frame, int32_t sign, const std::vector<uint8_t>& data,
                                   int32_t index, int32_t length) {
                  // As for responses, the bytes are copied before queueing. The route, frame and
                  // sign travel by value beside them.
                  SessionInbox::Post([f, routeId, frame, sign, payload = Payload(data, index, length)] {
                    f.Call(static_cast<int32_t>(routeId), frame, sign, payload);
                  });
                });
              },
              {"Sets the function told each push: its route, frame and sign (0 when absent) and the payload bytes",
               {{"callback", kDelivery, {}, {"routeId", "frame", "sign", "payload"}}}})
      .Method("IsSocketError", &UdpClientWrapper::IsSocketError,
              {"Whether a socket send or receive has failed; never cleared"})
      .Method("Close", &UdpClientWrapper::Close,
              {"Releases the client; the network manager closes it at its next update"})
      .Method("Handshake", [](UdpClientWrapper& self, lua_State* L) { self.Handshake(ReadHandshake(L, 2)); },
              {"Sends the handshake as JSON; nothing for nil",
               {{"data", "sys fields are strings (numbers taken as their text), absent ones empty; user is sent as {}",
                 "{sys: {platform: string?, libVersion: string?, clientBuildNumber: string?, clientVersion: string?}?, "
                 "user: table?}?"}}})
      .Method("HandshakeAck", &UdpClientWrapper::HandshakeAck, {"Sends the handshake acknowledgement"})
      .Method("Heartbeat", &UdpClientWrapper::Heartbeat, {"Sends a heartbeat"})
      .Method(
          "Request",
          [](UdpClientWrapper& self, std::string_view data, int64_t route, int64_t dst, int64_t msgId) {
            // The ranges are checked on the 64-bit script values because the casts below would
            // wrap: route 65536 would become 0. Route 0 itself passes this check.
            if (route < 0 || route > 0xFFFF || dst < 0 || dst > 0xFFFF || msgId > INT32_MAX) return;
            // The length parameter is an int32_t, so a larger size is capped at INT32_MAX instead
            // of turning negative.
            self.Request(Bytes(data), static_cast<int32_t>(std::min<size_t>(data.size(), INT32_MAX)),
                         static_cast<uint16_t>(route), static_cast<uint16_t>(dst),
                         static_cast<int32_t>(std::max<int64_t>(msgId, -1)));
          },
          {std::string("Sends a request whose response names msgId; ") + kNothing + ", for empty data or a negative id",
           {{"data", "the payload bytes"}, {"route"}, {"dst", "destination"}, {"msgId", "the script's message id"}}})
      .Method("Notify",
              [](UdpClientWrapper& self, std::string_view data, int64_t route, int64_t dst) {
                // Same route and destination limits as Request, checked before the narrowing
                // casts; a notify has no message id to check.
                if (route < 0 || route > 0xFFFF || dst < 0 || dst > 0xFFFF) return;
                self.Notify(Bytes(data), static_cast<int32_t>(std::min<size_t>(data.size(), INT32_MAX)),
                            static_cast<uint16_t>(route), static_cast<uint16_t>(dst));
              },
              {std::string("Sends a one-way message; ") + kNothing + " or for empty data",
               {{"data", "the payload bytes"}, {"route"}, {"dst", "destination"}}});
}

}  // namespace QuonCore::Api
