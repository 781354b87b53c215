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

}  // namespace QuonCore::Api
