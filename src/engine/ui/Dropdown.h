#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Selectable.h"
#include "engine/core/UIEvent.h"

namespace Engine {

class Sprite;
class Text;
class TextMeshLabel;

// A control that shows its chosen option and, when opened (a click or a submit),
// a list of every option below it with a blocker over the rest of the screen: a click
// on an option chooses it and closes the list, a click on the blocker or a cancel
// only closes it. Main thread only.
class Dropdown : public Selectable, public IPointerClickHandler, public ISubmitHandler, public ICancelHandler {
 public:
  struct OptionData {
    std::string text;
    std::shared_ptr<Sprite> image;
  };

  std::vector<OptionData> options;
  // Where the chosen option's text is shown (either kind of label).
  std::weak_ptr<Text> captionText;
  std::weak_ptr<TextMeshLabel> captionLabel;
  UIEvent<int32_t> onValueChanged;

  int32_t value() const { return value_; }
  void set_value(int32_t v) { Set(v, true); }
  void SetValueWithoutNotify(int32_t v) { Set(v, false); }
  void AddOptions(const std::vector<std::string>& texts);
  void ClearOptions();
  void RefreshShownValue();

  void Show();
  void Hide();
  bool IsExpanded() const;
  // The option objects of the open list, in option order (empty when closed).
  std::vector<GameObject*> OptionObjects() const;

  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  void OnCancel(BaseEventData& e) override;

 protected:
  void Start() override { RefreshShownValue(); }
  void OnDisable() override;

 private:
  void Set(int32_t v, bool notify);
  int32_t value_ = 0;
  std::weak_ptr<GameObject> list_;
  std::weak_ptr<GameObject> blocker_;
};

}  // namespace Engine
