/*
 * Shows a single update dialog built from a template and wires its two buttons. ShowView returns
 * the live dialog or registers the type, instantiates the template and remembers the component;
 * SetMessage then stores the texts and Refresh pushes them into the parts. A weak pointer tracks
 * the dialog, so its object hierarchy alone decides how long it lives.
 */
#include "AppUpdateView.h"

#include <mutex>

#include "engine/assets/ComponentFields.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/UIPrefabLoader.h"

namespace {

std::weak_ptr<AppUpdateView> m_Instance;

}  // namespace

void AppUpdateView::RegisterType() {
  static std::once_flag once;
  // The lambda sits in a member function, which is what lets it name the private part fields.
  std::call_once(once, [] {
    using namespace Engine::ComponentFields;
    Engine::ComponentTypes::Register<AppUpdateView>(
        "AppUpdateView", "the application-update dialog (docs/game-folder.md)",
        Fields<AppUpdateView>{
            Ref<AppUpdateView>("TitleComp", &AppUpdateView::TitleComp, "the title"),
            Ref<AppUpdateView>("MessageComp", &AppUpdateView::MessageComp, "the new version's description"),
            Ref<AppUpdateView>("buttonQuit", &AppUpdateView::buttonQuit, "quits"),
            Ref<AppUpdateView>("buttonDown", &AppUpdateView::buttonDown, "opens the download address")});
  });
}

AppUpdateView* AppUpdateView::instance() {
  auto view = m_Instance.lock();
  return Engine::Object::IsNull(view) ? nullptr : view.get();
}

AppUpdateView* AppUpdateView::ShowView() {
  if (AppUpdateView* view = instance()) return view;
  RegisterType();
  auto object = QuonCore::UI::UIPrefabLoader::Show(PATH_PREFAB);
  auto view = object ? object->GetComponent<AppUpdateView>() : nullptr;
  if (!view) {
    if (object) {
      Engine::Log::Error("AppUpdateView: the template " + PATH_PREFAB + " has no AppUpdateView component");
      // A template without the component would otherwise leave an object in the scene that nothing
      // here could close.
      Engine::GameObject::Destroy(object.get());
    }
    return nullptr;
  }
  m_Instance = view;
  return view.get();
}

void AppUpdateView::CloseView() {
  AppUpdateView* view = instance();
  // Forgotten before the destroy call, so a following ShowView builds a new dialog whenever the
  // old one really goes.
  m_Instance.reset();
  if (view) Engine::GameObject::Destroy(view->gameObject());
}

void AppUpdateView::OnDestroy() {
  // An old dialog destroyed late must not clear the pointer to its successor, hence the
  // comparison.
  if (m_Instance.lock().get() == this) m_Instance.reset();
}

void AppUpdateView::SetMessage(const std::string& title, const std::string& msg, const std::string& url) {
  m_Title = title;
  m_Message = msg;
  m_DownUrl = url;
  Refresh();
}

void AppUpdateView::Refresh() {
  if (auto t = TitleComp.lock()) t->text = m_Title;
  if (auto m = MessageComp.lock()) m->text = m_Message;
  if (auto quit = buttonQuit.lock()) {
    quit->onClick.RemoveAllListeners();
    quit->onClick.AddListener([] { Engine::Application::Quit(); });
  } else {
    Engine::Log::Error("AppUpdateView: the dialog has no quit button");
  }
  if (auto down = buttonDown.lock()) {
    down->onClick.RemoveAllListeners();
    // The handler holds its own copy of the address, so a later address needs another Refresh.
    down->onClick.AddListener([url = m_DownUrl] { Engine::Application::OpenURL(url); });
  } else {
    Engine::Log::Error("AppUpdateView: the dialog has no download button");
  }
}

// Reads what the text part shows, not m_Title; empty when the part is gone.
std::string AppUpdateView::title() const {
  auto t = TitleComp.lock();
  return t ? t->text : std::string();
}

std::string AppUpdateView::message() const {
  auto m = MessageComp.lock();
  return m ? m->text : std::string();
}

void AppUpdateView::PressQuit() {
  if (auto quit = buttonQuit.lock()) quit->Press();
}

void AppUpdateView::PressDown() {
  if (auto down = buttonDown.lock()) down->Press();
}
