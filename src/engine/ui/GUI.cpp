/*
 * Gathers the labels that components place in one OnGUI pass. Collect points g_pass at its own
 * list while the hooks run, and Label appends through that pointer, so a label outside a pass is
 * dropped.
 */
#include "GUI.h"

#include <exception>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/PlayerContext.h"

namespace Engine {
namespace {

std::vector<GUI::LabelCommand>* g_pass = nullptr;

}  // namespace

void GUI::Label(const Rect& position, const std::string& text, const GUIStyle& style) {
  if (g_pass) g_pass->push_back({position, text, style});
}

std::vector<GUI::LabelCommand> GUI::Collect() {
  std::vector<LabelCommand> labels;
  PlayerContext* player = PlayerContext::Current();
  if (!player || g_pass) return labels;  // a pass does not start another
  g_pass = &labels;
  player->scene().ForEachComponent([](Component& c) {
    if (!c.started_ || !c.isActiveAndEnabled()) return;
    // A throwing component is logged and the pass goes on, keeping the labels it had already
    // placed. It also ensures g_pass is cleared before the local list goes away.
    try {
      c.OnGUI();
    } catch (const std::exception& e) {
      Log::Write(LogType::Exception, std::string("OnGUI: ") + e.what());
    } catch (...) {
      Log::Write(LogType::Exception, "OnGUI: unknown exception");
    }
  });
  g_pass = nullptr;
  return labels;
}

}  // namespace Engine
