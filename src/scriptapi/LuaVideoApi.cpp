#include "LuaVideoApi.h"

#include <functional>
#include <utility>

#include "VideoApi.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaVideoApi(QuonLua::LuaEnv& env) {
  QuonLua::LuaStaticClass(env, "QuonCore.Api.VideoApi")
      .Function("VideoPath", &VideoApi::VideoPath)
      // ShowVideo(action): action() once the video screen finishes; held until then, or
      // until the quit-time release.
      .Function("ShowVideo", [](std::function<void()> action) { VideoApi::ShowVideo(std::move(action)); });
}

}  // namespace QuonCore::Api
