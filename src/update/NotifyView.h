#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace Engine {
class Button;
class Text;
}  // namespace Engine

// The one blocking dialog of the launch: a title, a message and a row of buttons,
// each calling the callback at its index. A click never closes the dialog; callbacks
// that want it gone call CloseView. Main thread only.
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
  Engine::Text* TitleComp = nullptr;
  Engine::Text* MessageComp = nullptr;
  Engine::Button* OperateBtnComp = nullptr;
  std::vector<Engine::Button*> ListOperateBtns;
};
