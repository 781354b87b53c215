#pragma once
#include <memory>
#include <vector>

#include "Selectable.h"
#include "engine/core/UIEvent.h"

namespace Engine {

class ToggleGroup;

// An on/off switch: a click or a submit flips it (a group may keep it on); `graphic`
// (the check mark) is shown while it is on. Main thread only.
class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  UIEvent<bool> onValueChanged;
  std::weak_ptr<GameObject> graphic;

  bool isOn() const { return isOn_; }
  void set_isOn(bool on) { Set(on, true); }
  void SetIsOnWithoutNotify(bool on) { Set(on, false); }
  ToggleGroup* group() const;
  // Joins `group` (none leaves); a toggle that is on joining turns the others off.
  void set_group(ToggleGroup* group);

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class ToggleGroup;
  void Set(bool on, bool notify);
  void InternalToggle();
  void ShowGraphic();
  bool isOn_ = false;
  std::weak_ptr<ToggleGroup> group_;
};

// Keeps at most one of its toggles on; with allowSwitchOff off, the one that is on
// cannot be switched off by a click. Main thread only.
class ToggleGroup : public Component {
 public:
  bool allowSwitchOff = false;

  void RegisterToggle(Toggle* toggle);
  void UnregisterToggle(Toggle* toggle);
  // Turns every other toggle of the group off (telling their listeners).
  void NotifyToggleOn(Toggle* toggle, bool sendCallback = true);
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  void SetAllTogglesOff(bool sendCallback = true);
  size_t toggleCount() const { return toggles_.size(); }

 private:
  std::vector<std::weak_ptr<Toggle>> toggles_;
};

}  // namespace Engine
