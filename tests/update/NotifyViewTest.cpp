/*
 * Exercises the message dialog, and briefly the app update dialog, through their static ShowView
 * and CloseView calls. The fixture writes a small template, ShowView builds the dialog from it
 * under the canvas, and SetMessage fills in the texts and buttons that Press then triggers by
 * label. One dialog exists at a time, and a closed one leaves the canvas only when the player
 * steps. The last test runs the same calls on the demo game's templates.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "engine/core/Application.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "update/AppUpdateView.h"
#include "update/NotifyView.h"

namespace {

// The $object paths must match the names in the children tree, since they tie the view's fields to
// those components. The template holds a single button; SetMessage adds more under Buttons when it
// gets more labels.
const char* kNotifyTemplate = R"({
  "components": [{"$type": "NotifyView",
                  "TitleComp": {"$object": "Title", "$component": "Text"},
                  "MessageComp": {"$object": "Message", "$component": "Text"},
                  "OperateBtnComp": {"$object": "Buttons/Button", "$component": "Button"}}],
  "children": [
    {"name": "Title", "components": [{"$type": "Text"}]},
    {"name": "Message", "components": [{"$type": "Text"}]},
    {"name": "Buttons", "children": [
      {"name": "Button", "components": [{"$type": "Button"}],
       "children": [{"name": "Label", "components": [{"$type": "Text", "text": "确定"}]}]}]}
  ]})";

struct NotifyViewTest : QuonTest::ScreenFixture {
  void SetUp() override {
    ScreenFixture::SetUp();
    WriteBuiltin(NotifyView::PATH_PREFAB, kNotifyTemplate);
  }
  Engine::Transform* Row(NotifyView* view) { return view->gameObject()->transform()->Find("Buttons"); }
};

TEST_F(NotifyViewTest, ShowsOneDialogUnderCanvasUntilClosed) {
  NotifyView* view = NotifyView::ShowView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->gameObject()->transform()->parent(), canvas->transform());
  EXPECT_EQ(NotifyView::ShowView(), view);
  EXPECT_EQ(NotifyView::instance(), view);
  EXPECT_EQ(view->m_Title, "提示");

  Engine::GameObject* object = view->gameObject();
  NotifyView::CloseView();
  EXPECT_TRUE(object->destroyed());
  EXPECT_EQ(NotifyView::instance(), nullptr);
  NotifyView::CloseView();  // nothing to close

  NotifyView* again = NotifyView::ShowView();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->gameObject(), object);
}

TEST_F(NotifyViewTest, TwoNamesWithOneCallbackLeaveTheSecondButtonInert) {
  NotifyView* view = NotifyView::ShowView();
  ASSERT_NE(view, nullptr);
  int retries = 0;
  // Two labels but one callback: the second button is shown with its label and does nothing when
  // pressed. Press finds buttons by label, so a label that is not shown gives false.
  view->SetMessage("异常", "获取配置信息失败", {"重试", "取消"}, {[&] { ++retries; }});
  EXPECT_EQ(view->title(), "异常");
  EXPECT_EQ(view->message(), "获取配置信息失败");
  EXPECT_EQ(view->buttonLabels(), (std::vector<std::string>{"重试", "取消"}));
  EXPECT_EQ(Row(view)->childCount(), 2);

  EXPECT_TRUE(view->Press("重试"));
  EXPECT_EQ(retries, 1);
  view->Press("取消");
  EXPECT_EQ(retries, 1);
  EXPECT_FALSE(view->Press("确定"));
  // A click does not close the dialog.
  EXPECT_EQ(NotifyView::instance(), view);
}

TEST_F(NotifyViewTest, ButtonsGrowAndExtraOnesHide) {
  NotifyView* view = NotifyView::ShowView();
  ASSERT_NE(view, nullptr);
  std::string pressed;
  // The label is copied into the handler, but pressed is captured by reference, so it has to live
  // as long as the handlers can be called.
  auto record = [&](std::string what) { return [&pressed, what] { pressed += what; }; };

  view->SetMessage("t", "m", {"a"}, {record("1")});
  EXPECT_EQ(view->buttonLabels(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(Row(view)->childCount(), 1);

  view->SetMessage("t", "m", {"a", "b", "c"}, {record("A"), record("B"), record("C")});
  EXPECT_EQ(view->buttonLabels(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Row(view)->childCount(), 3);
  EXPECT_TRUE(view->Press("a"));
  EXPECT_TRUE(view->Press("c"));
  // The first button's earlier handler is gone.
  EXPECT_EQ(pressed, "AC");

  pressed.clear();
  view->SetMessage("t", "m", {"x"}, {record("X")});
  EXPECT_EQ(view->buttonLabels(), (std::vector<std::string>{"x"}));
  EXPECT_EQ(Row(view)->childCount(), 3);
  int hidden = 0;
  for (int i = 0; i < Row(view)->childCount(); ++i)
    hidden += Row(view)->GetChild(i)->gameObject()->activeSelf() ? 0 : 1;
  // Three buttons exist and one is in use. The other two are switched off, not destroyed, so the
  // child count stays at 3 and their old labels can no longer be pressed.
  EXPECT_EQ(hidden, 2);
  EXPECT_FALSE(view->Press("b"));
  EXPECT_TRUE(view->Press("x"));
  EXPECT_EQ(pressed, "X");

  // Growing again reuses the hidden copies.
  view->SetMessage("t", "m", {"p", "q"}, {});
  EXPECT_EQ(view->buttonLabels(), (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(Row(view)->childCount(), 3);
}

TEST_F(NotifyViewTest, CallbackMayCloseTheDialog) {
  NotifyView* view = NotifyView::ShowView();
  ASSERT_NE(view, nullptr);
  bool after = false;
  // The handler closes the dialog that owns the button it was called from and then writes through
  // its capture. Press must therefore keep the handler alive until it returns.
  view->SetMessage("t", "m", {"确定"}, {[&] {
                     NotifyView::CloseView();
                     after = true;
                   }});
  EXPECT_TRUE(view->Press("确定"));
  EXPECT_TRUE(after);
  EXPECT_EQ(NotifyView::instance(), nullptr);
  player->Step(0.1f);  // the destroyed dialog is dropped between frames
  EXPECT_EQ(canvas->transform()->childCount(), 0);
}

TEST_F(NotifyViewTest, MissingTemplateGivesNoneAndAnError) {
  std::filesystem::remove(dir / ("builtin/" + NotifyView::PATH_PREFAB));
  EXPECT_EQ(NotifyView::ShowView(), nullptr);
  EXPECT_TRUE(log.Contains(Engine::LogType::Error, "找不到资源: Builtin/UI/Notify/NotifyView.prefab"));
  EXPECT_EQ(canvas->transform()->childCount(), 0);
}

TEST_F(NotifyViewTest, TemplateWithoutTheComponentIsRefused) {
  WriteBuiltin(NotifyView::PATH_PREFAB, R"({"children": [{"name": "Title"}]})");
  EXPECT_EQ(NotifyView::ShowView(), nullptr);
  EXPECT_TRUE(log.Contains(Engine::LogType::Error, "has no NotifyView component"));
  // The object was already created when the component turned out to be absent, so a step is needed
  // before the canvas is empty. With no template file at all, as in the test above, nothing is
  // created and no step is needed.
  player->Step(0.1f);
  EXPECT_EQ(canvas->transform()->childCount(), 0);
}

}  // namespace

namespace {

// The demo game's own dialog templates work with the views.
TEST(NotifyViewDemo, DemoTemplatesBuildWorkingDialogs) {
  const auto builtin = std::filesystem::path(__FILE__).parent_path() / "../../examples/demo/builtin";
  ASSERT_TRUE(std::filesystem::exists(builtin / NotifyView::PATH_PREFAB));
  // Cleared before and after, so that templates cached by other tests are not used here and the
  // demo's do not reach later tests.
  Engine::BuiltinResources::ClearCache();
  Engine::PlayerConfig config;
  config.builtinPath = builtin.lexically_normal().string();
  Engine::Player player(config);
  auto canvas = Engine::GameObject::Create("Canvas");

  NotifyView* notify = NotifyView::ShowView();
  ASSERT_NE(notify, nullptr);
  int ok = 0;
  // A null callback is accepted in the list, so a button can be given no action explicitly.
  notify->SetMessage("异常", "m", {"确定", "退出"}, {[&] { ++ok; }, nullptr});
  EXPECT_EQ(notify->buttonLabels(), (std::vector<std::string>{"确定", "退出"}));
  EXPECT_TRUE(notify->Press("确定"));
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(notify->title(), "异常");

  AppUpdateView* update = AppUpdateView::ShowView();
  ASSERT_NE(update, nullptr);
  update->SetMessage("更新", "m", "http://127.0.0.1/a.apk");
  update->PressDown();
  EXPECT_EQ(Engine::Application::lastOpenedUrl(), "http://127.0.0.1/a.apk");
  update->PressQuit();
  EXPECT_TRUE(player.quitRequested());
  Engine::BuiltinResources::ClearCache();
}

}  // namespace
