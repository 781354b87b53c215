#include "CoreMain.h"

#include "audio/AudioMgr.h"
#include "core/CommandLine.h"
#include "core/CoroutineMgr.h"
#include "core/GameTime.h"
#include "core/GlobalDefine.h"
#include "core/ThreadMgr.h"
#include "diagnostics/LogHandler.h"
#include "engine/core/Profiler.h"
#include "native/NativeApi.h"
#include "network/NetworkMgr.h"
#include "resource/ResourceDefine.h"
#include "resource/ResourceMgr.h"
#include "scriptapi/Statistic.h"
#include "storage/IOUtils.h"
#include "ui/UIMgr.h"

namespace QuonCore {
namespace {
bool s_IsRunning = false;
CoreMain::StepListener s_StepListener;

// Traces each step of a sequence and profiles it ("launch.NAME") until the next step or
// the end of the sequence.
class Steps {
 public:
  explicit Steps(const char* prefix) : prefix_(prefix) {}
  ~Steps() { Close(); }
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;
  void operator()(std::string_view name) {
    Close();
    CoreMain::TraceStep(name);
    Engine::Profiler::BeginSample(prefix_ + std::string(name));
    open_ = true;
  }

 private:
  void Close() {
    if (open_) Engine::Profiler::EndSample();
    open_ = false;
  }
  std::string prefix_;
  bool open_ = false;
};
}  // namespace

void CoreMain::TraceStep(std::string_view step) {
  if (s_StepListener) s_StepListener(step);
}

void CoreMain::Init(const LaunchCallback& callback) {
  Steps Step("launch.");
  Step("NativeApi.Load");
  Native::NativeApi::Load();
  Step("CoroutineMgr.Init");
  CoroutineMgr::Init();
  Step("GlobalDefine.Init");
  GlobalDefine::Init(callback);
  // The update-tree names follow the root GlobalDefine chose; computed here so that
  // core stays below the resource layer.
  Resource::ResourceDefine::Init();
  // Package paths work for worker reads from the first frame on.
  Util::IOUtils::InstallTaskReaders();
  Step("LogHandler.Init");
  Util::LogHandler::Init(Util::CommandLine::IsContain("-console"));
  Step("NetworkMgr.Init");
  Network::NetworkMgr::Init();
  Step("AudioMgr.Init");
  Audio::AudioMgr::Init();
  Step("UIMgr.Init");
  UI::UIMgr::Init();
  Statistic::RegisterType();  // a development build's scene may carry it
  Step("GameTime.UpdateFrameTime");
  GameTime::UpdateFrameTime();
  Step("ResourceMgr.Init");
  Resource::ResourceMgr::Init(callback);
  s_IsRunning = true;
}

// Does not consult the running flag; the caller keeps this between Init and Release.
void CoreMain::Update() {
  Network::NetworkMgr::Update();
  Resource::ResourceMgr::Update();
  UI::UIMgr::Update();
  Audio::AudioMgr::Update();
  Util::Thread::ThreadMgr::Update();
}

void CoreMain::Release() {
  Steps Step("release.");
  Step("NetworkMgr.Release");
  Network::NetworkMgr::Release();
  Step("AudioMgr.Release");
  Audio::AudioMgr::Release();
  Step("UIMgr.Release");
  UI::UIMgr::Release();
  Step("ThreadMgr.Release");
  Util::Thread::ThreadMgr::Release();
  Step("ResourceMgr.Release");
  Resource::ResourceMgr::Release();
  Step("CoroutineMgr.Release");
  CoroutineMgr::Release();
  Step("NativeApi.Unload");
  Native::NativeApi::Unload();
  Step("LogHandler.Release");
  Util::LogHandler::Release();
  s_IsRunning = false;
}

bool CoreMain::isRunning() { return s_IsRunning; }

// An empty listener turns tracing off, as TraceStep tests it before calling.
void CoreMain::SetStepListener(StepListener listener) { s_StepListener = std::move(listener); }

}  // namespace QuonCore
