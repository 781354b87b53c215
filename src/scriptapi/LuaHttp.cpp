/*
 * Binds the HTTP operations to Lua. A script makes a request, sets it up, and hands it with a
 * callback to one of the four operations, which returns an id at once; the outcome comes later
 * through the callback with that same id. The work here is converting callbacks: Complete wraps
 * the script's function so that response bytes arrive as a Lua string. Progress callbacks carry
 * two numbers and pass through unchanged.
 */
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

// Turns a script's callback into the kind Http expects. The wrapper owns the function, so it can
// run long after the binding call has returned.
Http::CompleteCallback Complete(LuaComplete complete) {
  // A missing callback must stay empty. Wrapped, it would look like a real one, and Http could no
  // longer refuse the request with -1.
  if (!complete) return nullptr;
  return [complete = std::move(complete)](int32_t id, bool success, const std::optional<std::string>& error,
                                          const std::optional<Http::Bytes>& data) {
    // Absent data stays nil, while a response with an empty body gives an empty string, so a
    // script can tell the two apart. Copying by range keeps zero bytes inside the body.
    std::optional<std::string> bytes;
    if (data) bytes.emplace(data->begin(), data->end());
    complete(id, success, error, bytes);
  };
}

}  // namespace

void RegisterLuaHttp(QuonLua::LuaEnv& env) {
  // The descriptions of request, callbacks and id are shared by the operations, which follow the
  // same rules.
  const QuonLua::LuaParam request{"request", "made by CreateRequest, headers and timeout set; sent once"};
  const QuonLua::LuaParam complete{
      "complete",
      "called once in a later frame on the main thread: the id, whether it succeeded, the error text and the "
      "response bytes (each nil when absent)",
      {},
      {"id", "success", "error", "data"}};
  const QuonLua::LuaParam progress{
      "progress",
      "told the id and the percent done every half second (at most 99), then 100 before a success; nil for none",
      {},
      {"id", "percent"}};
  const char* const kId =
      "the request id (from 1), or -1 when nothing started: no request, callback, body or path, "
      "or the request was sent before";
  QuonLua::LuaStaticClass(env, "QuonCore.Network.Http",
                          "HTTP requests followed by a frame task that reports each exactly once")
      .Function("CreateRequest", [](const std::string& url) { return Http::CreateRequest(url); },
                {"A new request to configure before one of the operations below; nil for an empty URL",
                 {{"url", "http(s) or file URL, or a package path"}}})
      .Function("Get", [](Request request, LuaComplete complete) { return Http::Get(request, Complete(complete)); },
                {"Sends the request as GET", {request, complete}, kId})
      .Function("Post",
                [](Request request, std::optional<std::vector<uint8_t>> data, LuaComplete complete) {
                  // data is optional so that nil reaches Http as no body, which it answers with -1
                  // instead of an argument error.
                  return Http::Post(request, data, Complete(complete));
                },
                {"Sends the request as POST with a body", {request, {"data", "the body's bytes"}, complete}, kId})
      .Function("Download",
                [](Request request, const std::string& path, LuaComplete complete, LuaProgress progress) {
                  // An empty progress function is allowed and means no reports, unlike an empty
                  // complete.
                  return Http::Download(request, path, Complete(complete), std::move(progress));
                },
                {"GETs the body into a file, replaced only once the whole body arrived; a success reports no data",
                 {request, {"path", "the file to write"}, complete, progress},
                 kId})
      .Function("Upload",
                [](Request request, const std::string& path, LuaComplete complete, LuaProgress progress) {
                  return Http::Upload(request, path, Complete(complete), std::move(progress));
                },
                {"POSTs a file as the raw body", {request, {"path", "the file to send"}, complete, progress}, kId});
}

}  // namespace QuonCore::Api
