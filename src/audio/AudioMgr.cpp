#include "AudioMgr.h"

namespace QuonCore::Audio {
namespace {
bool s_Inited = false;
}

// The player list and pool join here with voice playback; until then there is
// nothing to step.
void AudioMgr::Init() { s_Inited = true; }
void AudioMgr::Update() {}
void AudioMgr::Release() { s_Inited = false; }
bool AudioMgr::isInited() { return s_Inited; }

}  // namespace QuonCore::Audio
