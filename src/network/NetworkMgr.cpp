#include "NetworkMgr.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <regex>

namespace QuonCore::Network {
namespace {

using SocketList = std::vector<std::shared_ptr<ISocketClient>>;
SocketList socketList;
SocketList delList;
SocketList addList;
NetworkType s_NetworkType = NetworkType::Unknown;
float s_CostTime = 0;

// Readiness: a count of notifications, and the count the last Update started from. A
// notifier takes the lock only when someone waits; waiter and notifier each write
// their variable before reading the other's (sequentially consistent), so at least one
// of them sees the other and no wake-up is lost.
std::atomic<uint32_t> s_Notified{0};
uint32_t s_Seen = 0;
std::atomic<int> s_Waiters{0};
std::mutex s_WaitMutex;
std::condition_variable s_WaitCondition;

const std::regex& Pattern() {
  static const std::regex pattern(R"(([012]?[0-9]{1,2}\.){3}([012]?[0-9]{1,2}))");
  return pattern;
}

bool Contains(const SocketList& list, const std::shared_ptr<ISocketClient>& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

void NetworkMgr::Init() {
  socketList.clear();
  delList.clear();
  addList.clear();
  s_NetworkType = NetworkType::Unknown;
}

void NetworkMgr::Update() {
  s_CostTime = 0;
  s_Seen = s_Notified.load();
  socketList.insert(socketList.end(), addList.begin(), addList.end());
  addList.clear();
  SocketList removing;
  removing.swap(delList);
  for (auto& s : removing) {
    socketList.erase(std::remove(socketList.begin(), socketList.end(), s), socketList.end());
    s->Close();
  }
  // Index loop: a client's Update may add or remove clients, which land in the lists
  // for the next frame.
  for (size_t i = 0; i < socketList.size(); ++i) {
    auto s = socketList[i];
    s_CostTime += s->Update();
  }
}

bool NetworkMgr::WaitForEvents(std::chrono::microseconds timeout) {
  const uint32_t seen = s_Seen;
  if (s_Notified.load() != seen) return true;
  s_Waiters.fetch_add(1);
  bool ready;
  {
    std::unique_lock<std::mutex> lock(s_WaitMutex);
    ready = s_WaitCondition.wait_for(lock, timeout, [seen] { return s_Notified.load() != seen; });
  }
  s_Waiters.fetch_sub(1);
  return ready;
}

void NetworkMgr::NotifyEvents() {
  s_Notified.fetch_add(1);
  if (s_Waiters.load() == 0) return;
  std::lock_guard<std::mutex> lock(s_WaitMutex);
  s_WaitCondition.notify_all();
}

void NetworkMgr::Release() {
  for (SocketList* list : {&addList, &delList, &socketList}) {
    SocketList taken;
    taken.swap(*list);
    for (auto& s : taken) s->Close();
  }
}

void NetworkMgr::AddSocket(const std::shared_ptr<ISocketClient>& socket) {
  if (socket && !Contains(addList, socket)) addList.push_back(socket);
}

void NetworkMgr::DelSocket(const std::shared_ptr<ISocketClient>& socket) {
  if (socket && !Contains(delList, socket)) delList.push_back(socket);
}

float NetworkMgr::CostTime() { return s_CostTime; }
NetworkType NetworkMgr::networkType() { return s_NetworkType; }
size_t NetworkMgr::LiveCount() { return socketList.size(); }

bool NetworkMgr::IsIPFormat(const std::string& host) {
  return !host.empty() && std::regex_search(host, Pattern());
}

std::string NetworkMgr::ConvertIPV4To6(const std::string& ipv4) {
  if (ipv4.empty() || ipv4.find(':') != std::string::npos) return ipv4;
  return "64:ff9b::" + ipv4;
}

std::string NetworkMgr::ConvertUrl4To6(const std::string& url) {
  std::smatch match;
  if (url.empty() || !std::regex_search(url, match, Pattern())) return url;
  const std::string found = match.str(0);
  std::string replacement = ConvertIPV4To6(found);
  replacement.insert(replacement.begin(), '[');
  replacement.push_back(']');
  std::string result;
  size_t pos = 0;
  for (size_t at; (at = url.find(found, pos)) != std::string::npos; pos = at + found.size()) {
    result.append(url, pos, at - pos);
    result += replacement;
  }
  result.append(url, pos, std::string::npos);
  return result;
}

}  // namespace QuonCore::Network
