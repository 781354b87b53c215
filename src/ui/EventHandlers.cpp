#include "EventHandlers.h"

#include <exception>
#include <string>

#include "engine/core/Log.h"

namespace QuonCore::UI {

void UIEventHandler::Forward(int32_t code, Engine::BaseEventData& data, const int32_t* mask) {
  if (!action) return;
  if (mask && (*mask & code) == 0) return;
  // A copy: the callback may replace or drop the handler's own.
  const Action callback = action;
  try {
    callback(code, data);
  } catch (const std::exception& e) {
    Engine::Log::Exception(name() + ": UI event " + std::to_string(code) + ": " + e.what());
  }
}

}  // namespace QuonCore::UI
