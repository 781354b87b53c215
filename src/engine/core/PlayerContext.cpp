/*
 * Holds one unowned pointer to the current context, null until SetCurrent first stores one.
 */
#include "PlayerContext.h"

namespace Engine {
namespace {
PlayerContext* g_current = nullptr;
}  // namespace

PlayerContext* PlayerContext::Current() { return g_current; }
void PlayerContext::SetCurrent(PlayerContext* context) { g_current = context; }

}  // namespace Engine
