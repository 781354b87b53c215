#pragma once

// Queued script loads in front of the resource facade. Main thread only.
class ResHelper {
 public:
  static void Init();
  static void Release();
  static bool isInited();
};
