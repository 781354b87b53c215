/*
 * Checks that a ShaderCollector made from a template warms up its listed variant collections when
 * its object starts, and after them every shader. The test registers the type, instantiates the
 * template, fills the list before the first frame, then steps a player and compares warm-up
 * counters.
 */
#include <gtest/gtest.h>

#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/player/Player.h"
#include "resource/ShaderCollector.h"

namespace {

TEST(ShaderCollector, WarmsItsVariantsUpOnceWhenItStartsThenEveryShader) {
  Engine::Player player{Engine::PlayerConfig{}};
  ShaderCollector::RegisterType();
  auto lit = Engine::Shader::Create("Test/Lit");
  auto unused = Engine::Shader::Create("Test/Unused");
  auto first = std::make_shared<Engine::ShaderVariantCollection>("first");
  first->Add({lit, "ForwardBase", {}});
  auto gone = std::make_shared<Engine::ShaderVariantCollection>("gone");
  Engine::Asset::Destroy(gone.get());
  // The counter is static, so earlier warm-ups may already have raised it; the last check compares
  // against this value.
  const int32_t allBefore = Engine::Shader::warmupAllCount();

  // Made from a template, as content carries it.
  auto o = Engine::ObjectTemplate::FromFields(
               "Warm", Engine::SerializedValue::MakeObject(
                           {{"components", Engine::SerializedValue::MakeArray({Engine::SerializedValue::MakeObject(
                                               {{"$type", Engine::SerializedValue::String("ShaderCollector")}})})}}))
               ->Instantiate();
  auto collector = o->GetComponent<ShaderCollector>();
  ASSERT_TRUE(collector);
  // The null and destroyed entries come after the usable one, and neither may stop the later
  // warm-up of all shaders.
  collector->ShaderVariants = {first, nullptr, gone};
  EXPECT_FALSE(first->isWarmedUp()) << "nothing before the object starts";
  player.Step(1.0f / 30);
  // The second frame shows that nothing repeats: both counters must stay one up.
  player.Step(1.0f / 30);
  EXPECT_EQ(first->warmUpCount(), 1);
  EXPECT_FALSE(gone->isWarmedUp());
  EXPECT_TRUE(lit->isWarmedUp());
  EXPECT_TRUE(unused->isWarmedUp());
  EXPECT_EQ(Engine::Shader::warmupAllCount(), allBefore + 1);
}

}  // namespace
