#include "ScriptApi.h"

#include "LuaAnimController.h"
#include "LuaAnimInfo.h"
#include "LuaAnimManager.h"
#include "LuaAudioApi.h"
#include "LuaDebuger.h"
#include "LuaEngineComApi.h"
#include "LuaEngineObjectApi.h"
#include "LuaEventLogMgr.h"
#include "LuaGameLoading.h"
#include "LuaHUDApi.h"
#include "LuaHttp.h"
#include "LuaImage.h"
#include "LuaLanguageApi.h"
#include "LuaLayoutGroup.h"
#include "LuaMask.h"
#include "LuaPhysicsApi.h"
#include "LuaRectTransform.h"
#include "LuaResHelper.h"
#include "LuaResourceApi.h"
#include "LuaScrollbar.h"
#include "LuaServerAddress.h"
#include "LuaSysApi.h"
#include "LuaTcpClient.h"
#include "LuaTcpEventType.h"
#include "LuaUI.h"
#include "LuaUdpClientWrapper.h"
#include "LuaVideoApi.h"
#include "LuaWebRequest.h"
#include "lua/LuaApiRegistry.h"
#include "lua/LuaEnv.h"

namespace QuonCore::Api {

void RegisterAll(QuonLua::LuaEnv& env) {
  RegisterLuaTcpEventType(env);
  RegisterLuaServerAddress(env);
  RegisterLuaTcpClient(env);
  RegisterLuaUdpClientWrapper(env);
  RegisterLuaAnimManager(env);
  RegisterLuaAnimController(env);
  RegisterLuaAudioApi(env);
  RegisterLuaResHelper(env);
  RegisterLuaSysApi(env);
  RegisterLuaNativeInput(env);
  RegisterLuaSdkApis(env);
  RegisterLuaUI(env);
  RegisterLuaPresentation(env);
  RegisterLuaEventLogMgr(env);
  RegisterLuaDebuger(env);
  RegisterLuaResourceApi(env);
  RegisterLuaLanguageApi(env);
  RegisterLuaEngineObjectApi(env);
  RegisterLuaHUDApi(env);
  RegisterLuaVideoApi(env);
  RegisterLuaPhysicsApi(env);
  RegisterLuaEngineComApi(env);
  RegisterLuaWebRequest(env);
  RegisterLuaHttp(env);
  RegisterLuaImage(env);
  RegisterLuaScrollbar(env);
  RegisterLuaMask(env);
  RegisterLuaRectTransform(env);
  RegisterLuaLayoutGroup(env);
  RegisterLuaGameLoading(env);
  RegisterLuaAnimInfo(env);
}

namespace {

// What the bindings cannot say about themselves: when the framework calls into Lua.
constexpr const char* kReferencePreamble = R"(# Script API reference

Written by `quon api --reference docs/api-reference.md` from the declarations at the
bindings, like `quon api --lua-defs`: do not edit it by hand. Types are Lua language
server types: `T?` may be nil, `A|B` is either, `fun(name: T)` a function the framework
calls. `obj:Name(...)` is a method of the class's objects, `Path.Name(...)` a function
of the table; a property of the objects is read and written as `obj.name`.

## Entry points

After the launch (update check, content and scripts ready) the framework runs
`require 'main'` and looks up, once, three functions of the table the module `main`
defines as a global `main`; a function that is missing is not called:

| function | when |
|---|---|
| `main.Update(dt)` | every frame, after the framework's own per-frame work; `dt` is the frame's game time in seconds (the time since the last frame, at most 1/3 s, times the time scale) |
| `main.FixedUpdate()` | before the frame's `Update`, once per fixed step of game time (0.02 s) that the frame completes: none in a short frame, several in a long one |
| `main.LateUpdate()` | every frame after every component's `Update` and the frame's animation |

Functions assigned to `main` later are not seen (with `quon run --watch` a changed
script restarts the scripts and the functions are looked up again). An error out of one
of these functions is written with its traceback (docs/script-boundary.md) and the next
frame calls it again.

## Callbacks and threads

Lua runs on the main thread only. Every bound function is called from it, and every
callback a script hands to the framework (load answers, network events, save results,
timers) is called on it, never on a worker or network thread: work the framework does
elsewhere (decoding, file reads, downloads, sockets) hands its result over, and the
callback runs in a later frame, while no other Lua code runs. A few callbacks are
called within the call that causes them, and say so (`AudioPlayer:Play` of a clip tells
`Start` before it returns). A callback's errors are logged and do not stop the frame.
)";

}  // namespace

std::string ApiReference() {
  // The registration the game boot runs, into a state of its own.
  QuonLua::LuaEnv env;
  RegisterAll(env);
  return env.api().WriteReference(kReferencePreamble);
}

}  // namespace QuonCore::Api
