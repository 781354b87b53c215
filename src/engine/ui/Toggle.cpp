/*
 * Flips toggles on clicks and submits and keeps the toggles of a group exclusive. Toggle::Set
 * checks the group's rule, has the group switch the others off, updates the graphic and only then
 * tells listeners. Toggle and group hold each other by weak pointers, so neither keeps the other
 * alive, and a toggle registers itself only when it is active and enabled.
 */
#include "Toggle.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace Engine {

ToggleGroup* Toggle::group() const {
  auto g = group_.lock();
  return Object::IsNull(g) ? nullptr : g.get();
}

void Toggle::set_group(ToggleGroup* g) {
  if (ToggleGroup* old = group()) old->UnregisterToggle(this);
  group_ = g ? g->SharedAs<ToggleGroup>() : std::weak_ptr<ToggleGroup>();
  if (g && isActiveAndEnabled()) {
    g->RegisterToggle(this);
    if (isOn_) g->NotifyToggleOn(this);
  }
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  if (ToggleGroup* g = group()) {
    g->RegisterToggle(this);
    if (isOn_) g->NotifyToggleOn(this);
  }
  ShowGraphic();
}

void Toggle::OnDisable() {
  Selectable::OnDisable();
  if (ToggleGroup* g = group()) g->UnregisterToggle(this);
}

void Toggle::OnDestroy() {
  if (ToggleGroup* g = group()) g->UnregisterToggle(this);
}

void Toggle::Set(bool on, bool notify) {
  if (isOn_ == on) return;
  // An inactive toggle ignores its group here; OnEnable applies the group's rule later.
  ToggleGroup* g = isActiveAndEnabled() ? group() : nullptr;
  // The last one on in a group that must keep one stays on.
  if (!on && g && !g->allowSwitchOff && g->ActiveToggles().size() == 1 && isOn_) return;
  isOn_ = on;
  if (on && g) g->NotifyToggleOn(this, notify);
  ShowGraphic();
  if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::ShowGraphic() {
  if (auto o = graphic.lock(); o && !o->destroyed()) o->SetActive(isOn_);
}

void Toggle::InternalToggle() {
  if (IsInteractable()) set_isOn(!isOn_);
}

void Toggle::OnPointerClick(PointerEventData&) { InternalToggle(); }
void Toggle::OnSubmit(BaseEventData&) { InternalToggle(); }

void ToggleGroup::RegisterToggle(Toggle* toggle) {
  if (!toggle) return;
  for (const auto& w : toggles_) {
    if (w.lock().get() == toggle) return;
  }
  toggles_.push_back(toggle->SharedAs<Toggle>());
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
  std::erase_if(toggles_, [toggle](const std::weak_ptr<Toggle>& w) {
    auto t = w.lock();
    return !t || t.get() == toggle;
  });
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback) {
  // Works on a copy, because a listener called below may register or unregister toggles and so
  // change toggles_ during the loop.
  const auto snapshot = toggles_;
  for (const auto& w : snapshot) {
    auto t = w.lock();
    if (!t || t.get() == toggle || Object::IsNull(t) || !t->isOn_) continue;
    // Written directly and not through Set, so allowSwitchOff is not consulted.
    t->isOn_ = false;
    t->ShowGraphic();
    if (sendCallback) t->onValueChanged.Invoke(false);
  }
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> on;
  for (const auto& w : toggles_) {
    auto t = w.lock();
    if (t && !Object::IsNull(t) && t->isOn()) on.push_back(t.get());
  }
  return on;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
  // Set refuses to switch off the last toggle while allowSwitchOff is false, so the flag is raised
  // for the loop and then restored.
  const bool old = allowSwitchOff;
  allowSwitchOff = true;
  for (Toggle* t : ActiveToggles()) sendCallback ? t->set_isOn(false) : t->SetIsOnWithoutNotify(false);
  allowSwitchOff = old;
}

}  // namespace Engine
