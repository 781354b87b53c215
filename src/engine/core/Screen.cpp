/*
 * Reads and writes the display size kept in the current player's configuration, looking the player
 * up on every call.
 */
#include "Screen.h"

#include "PlayerContext.h"

namespace Engine {

int Screen::width() {
  PlayerContext* context = PlayerContext::Current();
  return context ? context->config().screenWidth : 0;
}

int Screen::height() {
  PlayerContext* context = PlayerContext::Current();
  return context ? context->config().screenHeight : 0;
}

bool Screen::SetResolution(int width, int height) {
  PlayerContext* context = PlayerContext::Current();
  // Both sides are checked before either is stored, so 0 by 600 changes neither.
  if (!context || !IsValidSize(width, height)) return false;
  context->config().screenWidth = width;
  context->config().screenHeight = height;
  return true;
}

}  // namespace Engine
