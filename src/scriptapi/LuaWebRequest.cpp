#include "LuaWebRequest.h"

#include <optional>
#include <string>

#include "engine/web/WebRequest.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaWebRequest(QuonLua::LuaEnv& env) {
  using Engine::WebRequest;
  // The setters raise once the request was sent, as the engine refuses them then.
  QuonLua::LuaClass<WebRequest>(env, "Engine.WebRequest")
      .Property(
          "url", [](const WebRequest& r) { return r.url(); }, [](WebRequest& r, std::string v) { r.set_url(v); })
      .Property(
          "method", [](const WebRequest& r) { return r.method(); },
          [](WebRequest& r, std::string v) { r.set_method(v); })
      // Seconds the whole request may take; 0 for no limit.
      .Property("timeout", &WebRequest::timeout, &WebRequest::set_timeout)
      // Seconds in which fewer than 1 KiB moved fail the request as stalled; 0 for no check.
      .Property("stallSeconds", &WebRequest::stallSeconds, &WebRequest::set_stallSeconds)
      .Method("SetRequestHeader", &WebRequest::SetRequestHeader)
      .Method("GetRequestHeader", &WebRequest::GetRequestHeader)
      .Property("isDone", &WebRequest::isDone)
      .Property("error", [](const WebRequest& r) { return r.error(); })
      .Property("responseCode", &WebRequest::responseCode)
      .Property("downloadProgress", &WebRequest::downloadProgress)
      .Property("uploadProgress", &WebRequest::uploadProgress)
      .Method("Abort", &WebRequest::Abort);
}

}  // namespace QuonCore::Api
