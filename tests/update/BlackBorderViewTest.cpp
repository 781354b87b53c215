/*
 * Checks that Load puts the black border overlay under the scene's canvas, and that without a
 * template it adds nothing and logs an error.
 */
#include <gtest/gtest.h>

#include "ScreenFixture.h"
#include "update/BlackBorderView.h"

namespace {

using BlackBorderViewTest = QuonTest::ScreenFixture;

TEST_F(BlackBorderViewTest, LoadsTheOverlayUnderCanvas) {
  WriteBuiltin(BlackBorderView::PATH_PREFAB, R"({"name": "BlackBorderView", "children": [{"name": "Left"}]})");
  BlackBorderView::Load();
  ASSERT_EQ(canvas->transform()->childCount(), 1);
  EXPECT_EQ(canvas->transform()->GetChild(0)->gameObject()->name(), "BlackBorderView");
}

TEST_F(BlackBorderViewTest, MissingTemplateIsAnError) {
  // No template was written in this test, so the load finds none.
  BlackBorderView::Load();
  EXPECT_EQ(canvas->transform()->childCount(), 0);
  EXPECT_TRUE(log.Contains(Engine::LogType::Error, "找不到资源: Builtin/UI/Screen/BlackBorderView.prefab"));
}

}  // namespace
