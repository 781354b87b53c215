#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace Engine {
class Button;
class ObjectTemplate;
class Text;
}  // namespace Engine

// The one blocking dialog of the launch: a title, a message and a row of buttons,
// each calling the callback at its index. A click never closes the dialog; callbacks
// that want it gone call CloseView. Main thread only.
//
// The template's root carries this component (type name "NotifyView") whose fields
// reference its parts: "TitleComp" and "MessageComp" (Text components) and
// "OperateBtnComp" (the Button whose object is copied for further buttons, with its
// label the first Text at or below it), e.g.
//   {"$type": "NotifyView", "TitleComp": {"$object": "Panel/Title", "$component": "Text"}, ...}
class NotifyView : public Engine::Component {
 public:
  using Callback = std::function<void()>;
  static inline const std::string PATH_PREFAB = "Builtin/UI/Notify/NotifyView.prefab";

  // The dialog, made from its template under "Canvas" on first use; none (with the
  // error "找不到资源: {0}") when the template is missing.
  static NotifyView* ShowView();
  // Destroys the dialog and forgets it; nothing without one.
  static void CloseView();
  // The dialog on screen, or none.
  static NotifyView* instance();

  // Makes the type known to templates; ShowView does it before instantiating.
  static void RegisterType();

  void SetMessage(const std::string& title, const std::string& msg, std::vector<std::string> btnNames,
                  std::vector<Callback> callbacks);

  // What the player sees: title, message and the labels of the active buttons in order.
  std::string title() const;
  std::string message() const;
  std::vector<std::string> buttonLabels() const;
  // Clicks the first active button with that label through its engine button; false
  // when there is none.
  bool Press(const std::string& label);

  // Authored state (as stored; the views above read the components).
  std::string m_Title = "提示";
  std::string m_Message;
  std::vector<std::string> m_BtnNames;
  std::vector<Callback> m_Callbacks;

 protected:
  void OnDestroy() override;

 private:
  void Refresh();
  // Weak: the parts are objects of the dialog's hierarchy, which owns them.
  std::weak_ptr<Engine::Text> TitleComp;
  std::weak_ptr<Engine::Text> MessageComp;
  std::weak_ptr<Engine::Button> OperateBtnComp;
  std::vector<std::weak_ptr<Engine::Button>> ListOperateBtns;
  // The template the dialog came from: further buttons are built from its button node.
  std::shared_ptr<Engine::ObjectTemplate> m_Template;
};
