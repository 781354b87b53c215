#include "LuaWebRequest.h"

#include <optional>
#include <string>

#include "engine/web/WebRequest.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaWebRequest(QuonLua::LuaEnv& env) {
  using Engine::WebRequest;
  // The setters raise once the request was sent, as the engine refuses them then.
  QuonLua::LuaClass<WebRequest>(env, "Engine.WebRequest",
                                "One HTTP(S) or file request; its state changes only at the start of a frame")
      .Property(
          "url", [](const WebRequest& r) { return r.url(); }, [](WebRequest& r, std::string v) { r.set_url(v); },
          {"The address; setting it once sent raises an error"})
      .Property(
          "method", [](const WebRequest& r) { return r.method(); },
          [](WebRequest& r, std::string v) { r.set_method(v); },
          {"The HTTP method, GET by default; setting it once sent raises an error"})
      .Property("timeout", &WebRequest::timeout, &WebRequest::set_timeout,
                {"Seconds the whole request may take; 0 for no limit"})
      .Property("stallSeconds", &WebRequest::stallSeconds, &WebRequest::set_stallSeconds,
                {"Seconds in which fewer than 1 KiB moved fail the request as stalled; 0 for no check"})
      .Method(
          "SetRequestHeader", &WebRequest::SetRequestHeader,
          {"Sets a request header, replacing one of the same name (names compare without case)", {{"name"}, {"value"}}})
      .Method("GetRequestHeader", &WebRequest::GetRequestHeader,
              {"A request header's value; nil when not set", {{"name", "compared without case"}}})
      .Property("isDone", &WebRequest::isDone, {"Whether the request has ended, successfully or not"})
      .Property("error", [](const WebRequest& r) { return r.error(); },
                {"Empty while running and on success; else what went wrong, e.g. \"HTTP/1.1 404 Not Found\""})
      .Property("responseCode", &WebRequest::responseCode,
                {"The HTTP status of the last response; 0 before one and for file reads"})
      .Property("downloadProgress", &WebRequest::downloadProgress,
                {"Share of the response body received, 0 to 1 (0 while its size is unknown)"})
      .Property("uploadProgress", &WebRequest::uploadProgress, {"Share of the request body sent, 0 to 1"})
      .Method("Abort", &WebRequest::Abort,
              {"Stops a running request: done at once with the error \"Request aborted\", partial output dropped"});
}

}  // namespace QuonCore::Api
