#include <gtest/gtest.h>

#include "UITestScene.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/TextMeshLabel.h"

using namespace Engine;

namespace {

// A graphic that fills its own mesh: a triangle.
class Wedge : public Graphic {
 protected:
  void OnPopulateMesh(VertexHelper& vh) override {
    vh.AddVert({{0, 0}, color, {}});
    vh.AddVert({{10, 0}, color, {}});
    vh.AddVert({{0, 10}, color, {}});
    vh.AddTriangle(0, 1, 2);
  }
};

TEST(Graphic, FillsItsMeshWhenDirtyAndDrawsItClippedAndFaded) {
  UITest::Scene s;
  auto view = s.Add("View", 100, 100, 50, 50);
  auto item = s.Add("Item", 25, 25, 100, 100, view.get());
  auto image = item->GetComponent<Image>();
  // Clipped to the view: the quad's far corner is pulled in.
  view->AddComponent<RectMask2D>();
  auto drawn = image->DrawnMesh();
  ASSERT_EQ(drawn.vertices.size(), 4u);
  EXPECT_EQ(drawn.vertices[0].position, (Vector2{125, 125}));
  EXPECT_EQ(drawn.vertices[2].position, (Vector2{150, 150}));
  EXPECT_EQ(image->rebuildCount(), 1);
  image->DrawnMesh();
  EXPECT_EQ(image->rebuildCount(), 1);  // not dirty: not refilled
  image->SetVerticesDirty();
  image->DrawnMesh();
  EXPECT_EQ(image->rebuildCount(), 2);
  // Resized through its anchors, nothing marked dirty: refilled for the new rectangle.
  auto rt = item->GetComponent<RectTransform>();
  rt->sizeDelta = {10, 10};
  EXPECT_EQ(image->DrawnMesh().vertices[2].position, (Vector2{135, 135}));
  EXPECT_EQ(image->rebuildCount(), 3);
  rt->sizeDelta = {100, 100};
  // A canvas group fades what is below it; a mask with its graphic hidden draws only children.
  view->AddComponent<CanvasGroup>()->alpha = 0.5f;
  EXPECT_FLOAT_EQ(image->DrawnMesh().vertices[0].color.a, 0.5f);
  view->AddComponent<Mask>()->showMaskGraphic = false;
  EXPECT_TRUE(view->GetComponent<Image>()->DrawnMesh().vertices.empty());
  EXPECT_FALSE(image->DrawnMesh().vertices.empty());
  // Entirely outside its mask: nothing drawn.
  item->GetComponent<RectTransform>()->anchoredPosition = {500, 500};
  EXPECT_TRUE(image->DrawnMesh().vertices.empty());

  auto wedge = s.Add("Wedge", 0, 0, 10, 10, nullptr, false)->AddComponent<Wedge>();
  EXPECT_EQ(wedge->mesh().indices, (std::vector<int32_t>{0, 1, 2}));
}

TEST(TextMeshLabel, OneQuadPerVisibleCharacterAndAnAlphaOfItsOwn) {
  UITest::Scene s;
  auto label = s.Add("Label", 0, 0, 200, 50, nullptr, false)->AddComponent<TextMeshLabel>();
  label->fontSize = 10;
  label->set_text("a b\nçd");
  EXPECT_EQ(label->mesh().vertices.size(), 4u * 4u);
  EXPECT_EQ(label->preferredSize(), (Vector2{15, 24}));
  label->set_alpha(2);
  EXPECT_FLOAT_EQ(label->alpha(), 1);
  label->set_alpha(0);
  EXPECT_TRUE(label->DrawnMesh().vertices.empty());  // invisible: nothing to draw
}

}  // namespace
