#pragma once
#include "core/GameLaunchResult.h"

namespace QuonCore::Resource {

// The resource facade. Init starts the resource initialisation chain, which reports
// one failure or Completed through the callback. Main thread only.
class ResourceMgr {
 public:
  static void Init(const LaunchCallback& callback);
  static void Update();
  static void Release();
  static bool isInited();
};

}  // namespace QuonCore::Resource
