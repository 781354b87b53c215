/*
 * Keeps at most one registered launch dialog and fits its row of buttons to the latest message.
 * ShowView builds the dialog from its template and stores a weak reference that instance() reads;
 * SetMessage stores the texts and callbacks, and Refresh pushes them into the engine components.
 * Buttons are copied when a message needs more of them and hidden when it needs fewer. The title,
 * message, buttonLabels and Press methods work on the components rather than the stored fields, so
 * they follow what is displayed.
 */
#include "NotifyView.h"

#include <mutex>
#include <optional>

#include "engine/assets/ComponentFields.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/UIPrefabLoader.h"

namespace {

// Weak, so this reference never keeps a destroyed dialog alive; readers go through instance(),
// which turns an expired or destroyed dialog into none.
std::weak_ptr<NotifyView> m_Instance;

// The "a/b" path of `object` below `root`; none when it is not below it.
std::optional<std::string> PathBelow(const Engine::GameObject* root, const Engine::GameObject* object) {
  std::string path;
  for (Engine::Transform* t = object->transform(); t; t = t->parent()) {
    if (t->gameObject() == root) return path;
    // The walk goes upwards, so each name is put in front: "Ok" first, then "Panel/Ok". The root
    // itself gives an empty path, which is not the same as none.
    path = path.empty() ? t->gameObject()->name() : t->gameObject()->name() + "/" + path;
  }
  return std::nullopt;
}

Engine::Text* LabelOf(const Engine::Button& button) {
  auto label = button.gameObject()->GetComponentInChildren<Engine::Text>();
  return label.get();
}

}  // namespace

void NotifyView::RegisterType() {
  static std::once_flag once;
  // ShowView asks for registration each time it builds a dialog; only the first request registers
  // the type.
  std::call_once(once, [] {
    using namespace Engine::ComponentFields;
    Engine::ComponentTypes::Register<NotifyView>(
        "NotifyView", "the launch's dialog (docs/game-folder.md)",
        Fields<NotifyView>{
            Ref<NotifyView>("TitleComp", &NotifyView::TitleComp, "the title"),
            Ref<NotifyView>("MessageComp", &NotifyView::MessageComp, "the message"),
            Ref<NotifyView>("OperateBtnComp", &NotifyView::OperateBtnComp,
                            "the first button; copied for further buttons, its label the first Text at or below it")});
  });
}

NotifyView* NotifyView::instance() {
  auto view = m_Instance.lock();
  // An engine object can be destroyed while shared pointers to it remain, so a successful lock
  // alone does not prove the dialog is still there.
  return Engine::Object::IsNull(view) ? nullptr : view.get();
}

NotifyView* NotifyView::ShowView() {
  if (NotifyView* view = instance()) return view;
  RegisterType();
  auto prefab = QuonCore::UI::UIPrefabLoader::Load(PATH_PREFAB);
  if (!prefab) return nullptr;
  auto object = QuonCore::UI::UIPrefabLoader::InstantiateUnderCanvas(prefab);
  auto view = object ? object->GetComponent<NotifyView>() : nullptr;
  if (!view) {
    Engine::Log::Error("NotifyView: the template " + PATH_PREFAB + " has no NotifyView component");
    // Without the component m_Instance is never set, so CloseView could not find this object
    // later; it has to go now.
    if (object) Engine::GameObject::Destroy(object.get());
    return nullptr;
  }
  view->m_Template = prefab;
  // The template's own button becomes entry 0, so a message with one button needs no copy.
  if (auto button = view->OperateBtnComp.lock()) view->ListOperateBtns = {button};
  m_Instance = view;
  return view.get();
}

void NotifyView::CloseView() {
  NotifyView* view = instance();
  // Forgotten before it is destroyed, so a ShowView that follows builds a new dialog instead of
  // returning the one being torn down.
  m_Instance.reset();
  if (view) Engine::GameObject::Destroy(view->gameObject());
}

void NotifyView::OnDestroy() {
  // A newer dialog may already be registered when an old one is destroyed; the comparison keeps
  // that registration.
  if (m_Instance.lock().get() == this) m_Instance.reset();
}

void NotifyView::SetMessage(const std::string& title, const std::string& msg, std::vector<std::string> btnNames,
                            std::vector<Callback> callbacks) {
  m_Title = title;
  m_Message = msg;
  m_BtnNames = std::move(btnNames);
  m_Callbacks = std::move(callbacks);
  Refresh();
}

void NotifyView::Refresh() {
  auto templateButton = OperateBtnComp.lock();
  if (Engine::Object::IsNull(templateButton)) {
    Engine::Log::Error("NotifyView: the dialog has no button");
  } else {
    // Buttons someone else destroyed are dropped; copies come from the template's
    // button node, placed beside the template's button.
    std::erase_if(ListOperateBtns,
                  [](const std::weak_ptr<Engine::Button>& b) { return Engine::Object::IsNull(b.lock()); });
    // Copies are cut from m_Template, not from the live button, whose label, listeners and active
    // state earlier messages have changed.
    const auto buttonPath = PathBelow(gameObject(), templateButton->gameObject());
    Engine::Transform* row = templateButton->transform()->parent();
    // With one button and three names this runs twice. Buttons are never removed here when there
    // are too many; the loop below hides the surplus for later reuse.
    while (buttonPath && m_Template && ListOperateBtns.size() < m_BtnNames.size()) {
      auto copy = m_Template->InstantiatePart(*buttonPath, row);
      auto button = copy ? copy->GetComponent<Engine::Button>() : nullptr;
      if (!button) {
        Engine::Log::Error("NotifyView: cannot copy the button " + *buttonPath);
        if (copy) Engine::GameObject::Destroy(copy.get());
        break;
      }
      ListOperateBtns.push_back(button);
    }
    for (size_t i = 0; i < ListOperateBtns.size(); ++i) {
      auto button = ListOperateBtns[i].lock();
      // Hidden buttons are cleared too; otherwise a click after a later message would also run
      // callbacks of an earlier one.
      button->onClick.RemoveAllListeners();
      if (i >= m_BtnNames.size()) {
        button->gameObject()->SetActive(false);
        continue;
      }
      button->gameObject()->SetActive(true);
      if (Engine::Text* label = LabelOf(*button)) label->text = m_BtnNames[i];
      // The callback is copied: it may close the dialog while it runs.
      if (i < m_Callbacks.size() && m_Callbacks[i]) button->onClick.AddListener(m_Callbacks[i]);
    }
  }
  if (auto t = TitleComp.lock()) t->text = m_Title;
  if (auto m = MessageComp.lock()) m->text = m_Message;
}

std::string NotifyView::title() const {
  auto t = TitleComp.lock();
  return t ? t->text : std::string();
}

std::string NotifyView::message() const {
  auto m = MessageComp.lock();
  return m ? m->text : std::string();
}

std::vector<std::string> NotifyView::buttonLabels() const {
  std::vector<std::string> labels;
  for (const auto& weak : ListOperateBtns) {
    auto button = weak.lock();
    if (Engine::Object::IsNull(button) || !button->gameObject()->activeInHierarchy()) continue;
    Engine::Text* label = LabelOf(*button);
    // A button without a label still adds an empty entry, so the result has one entry per active
    // button.
    labels.push_back(label ? label->text : std::string());
  }
  return labels;
}

bool NotifyView::Press(const std::string& label) {
  for (const auto& weak : ListOperateBtns) {
    auto button = weak.lock();
    if (Engine::Object::IsNull(button) || !button->gameObject()->activeInHierarchy()) continue;
    Engine::Text* text = LabelOf(*button);
    if (text && text->text == label) return button->Press();
  }
  return false;
}
