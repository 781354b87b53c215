/*
 * Checks how a prefab description in JSON becomes live objects. Template() sends the text through
 * the asset encoder and the payload decoder, and Instantiate() builds an object tree from the
 * decoded fields. The Label component adds a line to the fixture's trace in Awake, so the tests
 * see both when it woke and which values it already had.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/AssetSource.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/player/Player.h"

using namespace Engine;

namespace {

// Set in SetUp and cleared in TearDown, because Awake has no other route to the fixture. A Label
// may wake only between those two calls, since it uses the pointer without a check.
std::vector<std::string>* g_trace = nullptr;

// A type registered for templates; records what it had at Awake.
class Label : public Component {
 public:
  std::string text;
  Object* target = nullptr;

 protected:
  void Awake() override {
    // The target's name is read during Awake, so a reference filled in any later would be recorded
    // as "none".
    g_trace->push_back(gameObject()->name() + ":Awake text=" + text + " target=" + (target ? target->name() : "none"));
  }
};

std::shared_ptr<ObjectTemplate> Template(const std::string& json) {
  std::string error;
  auto encoded = AssetSource::FromJson("t.prefab", json, &error);
  EXPECT_TRUE(encoded) << error;
  auto parts = AssetPayload::DecodeSerialized(encoded->payload);
  return ObjectTemplate::FromFields("Panel", parts->fields);
}

// The root's Label refers down the tree to Title's Label by path and component type. Title starts
// inactive, and Extra has a component type that is not registered.
const char* kPanel = R"({
  "position": [1, 2, 3],
  "components": [{"$type": "Label", "text": "root", "target": {"$object": "Body/Title", "$component": "Label"}}],
  "children": [
    {"name": "Body", "scale": [2, 2, 2], "children": [
      {"name": "Title", "active": false, "components": [{"$type": "Label", "text": "title"}]},
      {"name": "Extra", "components": [{"$type": "Unknown.Widget", "enabled": false, "size": 7,
                                        "owner": {"$object": ""}}]}
    ]}
  ]})";

struct ObjectTemplateTest : ::testing::Test {
  Player player{PlayerConfig{}};
  std::vector<std::string> trace;
  void SetUp() override {
    g_trace = &trace;
    // Instantiate runs this filler for each Label; refs turns the path in "target" into a pointer
    // within the instance being built.
    ComponentTypes::Register<Label>("Label", [](Label& l, const SerializedValue& f, const InstanceRefs& refs) {
      l.text = f["text"].AsString();
      l.target = refs.Resolve(f["target"]);
    });
  }
  void TearDown() override { g_trace = nullptr; }
};

}  // namespace

TEST_F(ObjectTemplateTest, InstanceGetsItsFieldsBeforeAnythingWakes) {
  auto root = Template(kPanel)->Instantiate();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name(), "Panel");
  EXPECT_EQ(root->transform()->localPosition, (Vector3{1, 2, 3}));
  // The title is inactive, so only the root wakes; its reference already points into
  // this very instance.
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0], "Panel:Awake text=root target=Title");
  auto* title = root->transform()->Find("Body/Title")->gameObject();
  EXPECT_EQ(root->GetComponent<Label>()->target, title->GetComponent<Label>().get());
  EXPECT_EQ(title->transform()->parent()->localScale, (Vector3{2, 2, 2}));
  // Activation delivers the Awake that Title had not received yet. Its JSON has no target, so the
  // trace says none.
  title->SetActive(true);
  EXPECT_EQ(trace.back(), "Title:Awake text=title target=none");
}

TEST_F(ObjectTemplateTest, UnknownComponentTypesKeepTheirFields) {
  auto root = Template(kPanel)->Instantiate();
  auto* extra = root->transform()->Find("Body/Extra")->gameObject();
  // An unregistered type arrives as a SerializedComponent, which keeps the type name, the enabled
  // flag and the raw fields, and resolves a reference when asked by field name.
  auto widget = extra->GetComponent<SerializedComponent>();
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->typeName(), "Unknown.Widget");
  EXPECT_FALSE(widget->enabled());
  EXPECT_EQ(widget->fields()["size"].AsInt(), 7);
  EXPECT_EQ(widget->ResolveField("owner"), root.get());
  EXPECT_EQ(ComponentTypes::Find(*extra, "Unknown.Widget"), widget.get());
}

TEST_F(ObjectTemplateTest, InstancesAreIndependentDeepCopies) {
  auto t = Template(kPanel);
  auto a = t->Instantiate();
  auto parent = GameObject::Create("Parent");
  auto b = t->Instantiate(parent->transform());
  ASSERT_NE(a, b);
  EXPECT_EQ(b->transform()->parent(), parent->transform());
  a->GetComponent<Label>()->text = "changed";
  EXPECT_EQ(b->GetComponent<Label>()->text, "root");
  // Each instance's reference points into itself.
  EXPECT_EQ(b->GetComponent<Label>()->target,
            b->transform()->Find("Body/Title")->gameObject()->GetComponent<Label>().get());
  // Destroying one instance must not take down the other or its nested children.
  GameObject::Destroy(a.get());
  EXPECT_FALSE(Object::IsNull(b));
  EXPECT_NE(b->transform()->Find("Body/Extra"), nullptr);
}

TEST_F(ObjectTemplateTest, AnInactiveRootStaysAsleepAndADestroyedTemplateMakesNothing) {
  auto t = Template(R"({"active": false, "components": [{"$type": "Label", "text": "x"}]})");
  auto root = t->Instantiate();
  EXPECT_FALSE(root->activeSelf());
  EXPECT_TRUE(trace.empty());
  root->SetActive(true);
  EXPECT_EQ(trace.size(), 1u);
  // The shared_ptr keeps the C++ object in memory after Destroy, so Instantiate can still be
  // called and reports the destroyed state as null.
  Asset::Destroy(t.get());
  EXPECT_EQ(t->Instantiate(), nullptr);
}
