#include "LuaVideoApi.h"

#include <functional>
#include <utility>

#include "VideoApi.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {

void RegisterLuaVideoApi(QuonLua::LuaEnv& env) {
  QuonLua::LuaStaticClass(env, "QuonCore.Api.VideoApi", "The launch video")
      .Function("VideoPath", &VideoApi::VideoPath, {"The launch video's file path"})
      .Function("ShowVideo", [](std::function<void()> action) { VideoApi::ShowVideo(std::move(action)); },
                {"Shows the launch-video screen and plays the launch video; the player may skip it",
                 {{"action",
                   "called once when the screen finishes (at once when there is nothing to show); dropped at "
                   "quit"}}});
}

}  // namespace QuonCore::Api
