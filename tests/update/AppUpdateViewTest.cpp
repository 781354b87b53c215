/*
 * Runs the update notice from its template to the effects of its buttons. A test stores the
 * template as a builtin asset, shows the view, sets its message and presses the buttons, then
 * reads the results from Application, the log and the player.
 */
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "engine/core/Application.h"
#include "update/AppUpdateView.h"

namespace {

// The $object paths name the children listed below, so a child and the reference to it have to be
// renamed together.
const char* kAppUpdateTemplate = R"({
  "components": [{"$type": "AppUpdateView",
                  "TitleComp": {"$object": "Title", "$component": "Text"},
                  "MessageComp": {"$object": "Message", "$component": "Text"},
                  "buttonQuit": {"$object": "Quit", "$component": "Button"},
                  "buttonDown": {"$object": "Down", "$component": "Button"}}],
  "children": [
    {"name": "Title", "components": [{"$type": "Text"}]},
    {"name": "Message", "components": [{"$type": "Text"}]},
    {"name": "Quit", "components": [{"$type": "Button"}]},
    {"name": "Down", "components": [{"$type": "Button"}]}
  ]})";

using AppUpdateViewTest = QuonTest::ScreenFixture;

TEST_F(AppUpdateViewTest, ButtonsOpenTheAddressAndQuit) {
  // Must come before ShowView, which loads this path; the last test skips it and gets null.
  WriteBuiltin(AppUpdateView::PATH_PREFAB, kAppUpdateTemplate);
  AppUpdateView* view = AppUpdateView::ShowView();
  ASSERT_NE(view, nullptr);
  // While a view is open, showing it again returns the same one.
  EXPECT_EQ(AppUpdateView::ShowView(), view);
  EXPECT_EQ(view->gameObject()->transform()->parent(), canvas->transform());

  view->SetMessage("更新", "发现新版本", "http://127.0.0.1/old.apk");
  // The second address differs from the first, so the checks also prove that the last call wins.
  view->SetMessage("更新", "发现新版本", "http://127.0.0.1/app.apk");
  EXPECT_EQ(view->title(), "更新");
  EXPECT_EQ(view->message(), "发现新版本");
  EXPECT_EQ(view->downUrl(), "http://127.0.0.1/app.apk");

  view->PressDown();
  EXPECT_EQ(Engine::Application::lastOpenedUrl(), "http://127.0.0.1/app.apk");
  // Setting the message twice leaves one handler per button.
  int opened = 0;
  // rfind with position 0 matches only at the start of the text, so this counts the lines that
  // begin with the prefix.
  for (const auto& m : log.Messages()) opened += m.text.rfind("Application.OpenURL", 0) == 0 ? 1 : 0;
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(player->quitRequested());

  view->PressQuit();
  EXPECT_TRUE(player->quitRequested());

  AppUpdateView::CloseView();
  EXPECT_EQ(AppUpdateView::instance(), nullptr);
}

TEST_F(AppUpdateViewTest, MissingTemplateGivesNoneAndAnError) {
  EXPECT_EQ(AppUpdateView::ShowView(), nullptr);
  EXPECT_TRUE(log.Contains(Engine::LogType::Error, "找不到资源: Builtin/UI/Notify/AppUpdateView.prefab"));
}

}  // namespace
