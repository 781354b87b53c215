#include "LuaHttp.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lua/LuaBind.h"
#include "network/Http.h"

namespace QuonCore::Api {
namespace {

using Network::Http;
using Request = Http::WebRequestPtr;
// complete(id, success, error, data): error and data are nil when absent; data is a
// string of the response bytes.
using LuaComplete = std::function<void(int32_t, bool, std::optional<std::string>, std::optional<std::string>)>;
using LuaProgress = std::function<void(int32_t, int32_t)>;

Http::CompleteCallback Complete(LuaComplete complete) {
  if (!complete) return nullptr;
  return [complete = std::move(complete)](int32_t id, bool success, const std::optional<std::string>& error,
                                          const std::optional<Http::Bytes>& data) {
    std::optional<std::string> bytes;
    if (data) bytes.emplace(data->begin(), data->end());
    complete(id, success, error, bytes);
  };
}

}  // namespace

void RegisterLuaHttp(QuonLua::LuaEnv& env) {
  // Each operation returns the request id, or -1 when nothing started (no request,
  // callback, body or path).
  QuonLua::LuaStaticClass(env, "QuonCore.Network.Http")
      .Function("CreateRequest", [](const std::string& url) { return Http::CreateRequest(url); })
      .Function("Get", [](Request request, LuaComplete complete) { return Http::Get(request, Complete(complete)); })
      // Post(request, data, complete): data is a string of the body's bytes.
      .Function("Post", [](Request request, std::optional<std::vector<uint8_t>> data,
                           LuaComplete complete) { return Http::Post(request, data, Complete(complete)); })
      .Function("Download",
                [](Request request, const std::string& path, LuaComplete complete, LuaProgress progress) {
                  return Http::Download(request, path, Complete(complete), std::move(progress));
                })
      .Function("Upload", [](Request request, const std::string& path, LuaComplete complete, LuaProgress progress) {
        return Http::Upload(request, path, Complete(complete), std::move(progress));
      });
}

}  // namespace QuonCore::Api
