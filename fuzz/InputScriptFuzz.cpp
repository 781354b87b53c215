// Input scripts from outside files: any bytes give a script or a "line N: ..." error,
// never a crash, and every action parsed has finite coordinates.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/ui/InputScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const auto script = Engine::InputScript::Parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!script) {
    if (error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  for (const auto& a : script->actions) {
    if (!std::isfinite(a.position.x) || !std::isfinite(a.position.y) || !std::isfinite(a.delta.x) ||
        a.delayFrames < 0 || a.line <= 0)
      std::abort();
    // An app event is one the host knows; a time away is a finite number, 0 or more.
    if (a.kind == Engine::InputAction::Kind::App &&
        (!(a.seconds == -1 || (std::isfinite(a.seconds) && a.seconds >= 0)) ||
         (a.text != "background" && a.text != "foreground" && a.text != "terminate" && a.text != "memory-warning" &&
          a.text != "network-change")))
      std::abort();
    // A capture names a PNG file.
    if (a.kind == Engine::InputAction::Kind::Capture && (a.text.size() <= 4 || !a.text.ends_with(".png"))) std::abort();
  }
  return 0;
}
