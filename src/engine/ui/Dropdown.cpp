/*
 * Keeps a chosen option index in step with its caption, and builds the popup list from scratch on
 * each opening. Show creates a blocker and a list under the topmost canvas, and their buttons call
 * back into Hide and the value setter. The popup is tracked through two weak pointers, and a live
 * list is what counts as expanded.
 */
#include "Dropdown.h"

#include <algorithm>

#include "Button.h"
#include "Canvas.h"
#include "Image.h"
#include "RectTransform.h"
#include "Text.h"
#include "TextMeshLabel.h"
#include "engine/core/GameObject.h"

namespace Engine {
namespace {

// Gives null both for an expired pointer and for an object that is destroyed but still referenced.
// The result carries no ownership.
GameObject* Live(const std::weak_ptr<GameObject>& w) {
  auto o = w.lock();
  return Object::IsNull(o) ? nullptr : o.get();
}

// The topmost canvas above `object` (the list opens on it, drawn above the rest).
Transform* RootCanvasOf(GameObject* object) {
  Transform* found = nullptr;
  for (Transform* t = object->transform(); t; t = t->parent()) {
    if (t->gameObject()->GetComponent<Canvas>()) found = t;
  }
  // Without any canvas above, the popup hangs under the object itself.
  return found ? found : object->transform();
}

std::shared_ptr<GameObject> MakeUIObject(const std::string& name, Transform* parent) {
  auto o = GameObject::Create(name);
  o->transform()->SetParent(parent);
  o->AddComponent<RectTransform>();
  return o;
}

}  // namespace

// With three options, 7 becomes 2 and -1 becomes 0; with no options the value is 0.
void Dropdown::Set(int32_t v, bool notify) {
  if (!options.empty())
    v = std::clamp(v, 0, static_cast<int32_t>(options.size()) - 1);
  else
    v = 0;
  // Choosing the same value again still refreshes the caption, since the option's text may have
  // changed, but raises no event.
  if (v == value_) {
    RefreshShownValue();
    return;
  }
  value_ = v;
  RefreshShownValue();
  if (notify) onValueChanged.Invoke(value_);
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const auto& t : texts) options.push_back({t, nullptr});
  RefreshShownValue();
}

// Resets the value without running onValueChanged.
void Dropdown::ClearOptions() {
  options.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
  const std::string shown = value_ >= 0 && value_ < static_cast<int32_t>(options.size()) ? options[value_].text : "";
  if (auto t = captionText.lock(); t && !t->destroyed()) t->text = shown;
  if (auto t = captionLabel.lock(); t && !t->destroyed()) t->set_text(shown);
}

bool Dropdown::IsExpanded() const { return Live(list_) != nullptr; }

std::vector<GameObject*> Dropdown::OptionObjects() const {
  std::vector<GameObject*> out;
  if (GameObject* list = Live(list_)) {
    for (int i = 0; i < list->transform()->childCount(); ++i)
      out.push_back(list->transform()->GetChild(i)->gameObject());
  }
  return out;
}

void Dropdown::Show() {
  if (IsExpanded() || !IsInteractable()) return;
  Transform* root = RootCanvasOf(gameObject());
  // The blocker covers the screen under the list; a click on it closes the list.
  auto blocker = MakeUIObject("Blocker", root);
  auto brt = blocker->GetComponent<RectTransform>();
  brt->anchorMin = {0, 0};
  brt->anchorMax = {1, 1};
  brt->sizeDelta = {};
  blocker->AddComponent<Image>()->color = {0, 0, 0, 0};
  // The listeners hold the dropdown weakly, so an open popup does not keep it alive.
  std::weak_ptr<Dropdown> self = SharedAs<Dropdown>();
  blocker->AddComponent<Button>()->onClick.AddListener([self] {
    if (auto d = self.lock(); d && !d->destroyed()) d->Hide();
  });
  // The list: one row per option, each the dropdown's size, just below it.
  const Rect own = RectTransform::ScreenRect(gameObject());
  const UIAffine rootMap = RectTransform::LocalToScreen(root->gameObject());
  // Sizes measured in screen pixels are divided by the root's scale to get its local units; a zero
  // scale counts as 1 to avoid dividing by zero. A dropdown 60 pixels high at scale 1.5 gives rows
  // of 40.
  const float scale = rootMap.scale.y != 0 ? rootMap.scale.y : 1;
  const float rowHeight = own.height / scale, width = own.width / (rootMap.scale.x != 0 ? rootMap.scale.x : 1);
  auto list = MakeUIObject("Dropdown List", root);
  auto lrt = list->GetComponent<RectTransform>();
  const Vector2 below = RectTransform::ScreenPointToLocal(root->gameObject(), {own.x, own.y});
  // A top left pivot placed on the dropdown's lower left corner makes the list extend downwards.
  lrt->pivot = {0, 1};
  lrt->sizeDelta = {width, rowHeight * static_cast<float>(options.size())};
  const Rect rootRect = root->gameObject()->GetComponent<RectTransform>()
                            ? root->gameObject()->GetComponent<RectTransform>()->rect()
                            : Rect{};
  lrt->anchorMin = lrt->anchorMax = {0, 0};
  // The anchor is the root's lower left corner, so the local point is measured from there: x -500
  // in a root starting at -640 gives 140.
  lrt->anchoredPosition = {below.x - rootRect.x, below.y - rootRect.y};
  for (size_t i = 0; i < options.size(); ++i) {
    auto item = MakeUIObject("Item " + std::to_string(i) + ": " + options[i].text, list->transform());
    auto irt = item->GetComponent<RectTransform>();
    irt->anchorMin = {0, 1};
    irt->anchorMax = {1, 1};
    irt->pivot = {0.5f, 1};
    irt->sizeDelta = {0, rowHeight};
    // Rows stack down from the list's top: with a height of 40, row 2 sits at -80.
    irt->anchoredPosition = {0, -rowHeight * static_cast<float>(i)};
    auto image = item->AddComponent<Image>();
    image->sprite = options[i].image;
    const int32_t index = static_cast<int32_t>(i);
    item->AddComponent<Button>()->onClick.AddListener([self, index] {
      auto d = self.lock();
      if (!d || d->destroyed()) return;
      // Closes first, so an onValueChanged listener finds the dropdown closed and may open it
      // again.
      d->Hide();
      d->set_value(index);
    });
    auto label = MakeUIObject("Item Label", item->transform());
    auto lab = label->GetComponent<RectTransform>();
    lab->anchorMin = {0, 0};
    lab->anchorMax = {1, 1};
    lab->sizeDelta = {};
    auto text = label->AddComponent<Text>();
    text->text = options[i].text;
    // Keeps the label out of raycasts, leaving the row beneath it to take the click.
    text->raycastTarget = false;
  }
  blocker_ = blocker;
  list_ = list;
}

void Dropdown::Hide() {
  if (GameObject* list = Live(list_)) GameObject::Destroy(list);
  if (GameObject* blocker = Live(blocker_)) GameObject::Destroy(blocker);
  // Clearing the pointers makes IsExpanded false at once, whenever the destruction takes effect.
  list_.reset();
  blocker_.reset();
}

void Dropdown::OnPointerClick(PointerEventData&) { IsExpanded() ? Hide() : Show(); }
// A submit never closes the list, as Show returns early when it is already open.
void Dropdown::OnSubmit(BaseEventData&) { Show(); }
void Dropdown::OnCancel(BaseEventData&) { Hide(); }

void Dropdown::OnDisable() {
  Selectable::OnDisable();
  // The popup can hang outside this object's subtree, so it has to be closed explicitly.
  Hide();
}

}  // namespace Engine
