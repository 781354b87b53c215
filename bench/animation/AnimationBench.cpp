// Per-frame cost of model animation: N models, each with an 8-state animation list and
// a cross-fade between two states in progress (weights change every frame), stepped
// by their ModelPlayables and evaluated by the engine's graphs into three bones each.
// The baseline does the pose part alone as one would by hand for exactly this case:
// the two clips' curves sampled at the two times, positions blended by the two weights
// and rotations as quaternions (as the engine does), written to the same bones through
// pointers resolved once, with no graph and no states.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "animation/AnimController.h"
#include "animation/AnimManager.h"
#include "engine/animation/Animator.h"
#include "engine/animation/PlayableGraph.h"
#include "engine/animation/Rotation.h"
#include "engine/assets/AnimationClip.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/player/Player.h"

namespace {

using Game::Animation::AnimController;
using Game::Animation::AnimInfoSet;
using Game::Animation::AnimManager;
using V = Engine::SerializedValue;

constexpr float kDelta = 1.0f / 30;
constexpr int kStates = 8;
const char* const kBones[] = {"Hip", "Hip/Arm", "Hip/Arm/Hand"};

// Position and rotation of each bone over 8 keys: 18 curves per clip.
std::shared_ptr<Engine::AnimationClip> MakeClip(int variant) {
  V::Array curves;
  for (const char* bone : kBones) {
    for (const char* property : {"localPosition", "localEulerAngles"}) {
      V::Array keys;
      for (int k = 0; k < 8; ++k) {
        const double t = k / 7.0;
        const double v = std::sin(t * 6.28 + variant) * (property[5] == 'P' ? 0.5 : 30);
        keys.push_back(V::MakeArray({V::Float(t), V::Float(v), V::Float(v * 0.5), V::Float(-v)}));
      }
      curves.push_back(V::MakeObject({{"path", V::String(bone)},
                                      {"property", V::String(property)},
                                      {"interpolation", V::String(variant % 2 ? "Hermite" : "Linear")},
                                      {"keys", V::MakeArray(std::move(keys))}}));
    }
  }
  V fields =
      V::MakeObject({{"length", V::Float(1)}, {"loop", V::Bool(true)}, {"curves", V::MakeArray(std::move(curves))}});
  return Engine::AnimationClip::FromFields("clip" + std::to_string(variant), fields);
}

struct Scene {
  Engine::Player player{Engine::PlayerConfig{}};
  std::vector<std::shared_ptr<Engine::AnimationClip>> clips;
  std::vector<std::shared_ptr<Engine::GameObject>> models;

  explicit Scene(int count) {
    Engine::Log::SetConsoleLevel(Engine::LogType::Error);
    AnimManager::Init();
    auto set = std::make_shared<AnimInfoSet>();
    for (int s = 0; s < kStates; ++s) {
      clips.push_back(MakeClip(s));
      Game::Animation::AnimInfo info;
      info.name = "state" + std::to_string(s);
      info.path = "Anim/" + info.name + ".anim";
      info.loop = true;
      info.length = 1;
      info.preload = true;
      set->animations.push_back(info);
      AnimManager::LoadAnimClipCallback(info.path, clips.back(), QuonCore::Resource::LoadErrorCode::None, {});
    }
    for (int i = 0; i < count; ++i) {
      auto model = Engine::GameObject::Create("Model");
      Engine::Transform* parent = model->transform();
      for (const char* name : {"Hip", "Arm", "Hand"}) {
        auto bone = Engine::GameObject::Create(name);
        bone->transform()->SetParent(parent);
        parent = bone->transform();
      }
      model->AddComponent<Engine::Animator>();
      auto controller = model->AddComponent<AnimController>();
      controller->animInfoSet = set;
      controller->Create();  // again, now with the set: the preload finds every clip cached
      controller->ForcePlay("state0", 0);
      models.push_back(model);
    }
    player.graphs().EvaluateFrame(kDelta, kDelta);
    // A cross-fade that lasts the whole run: the weights move in every frame.
    for (auto& m : models) m->GetComponent<AnimController>()->ForceCrossFade("state1", 1e6f, 0.25f);
    player.graphs().EvaluateFrame(kDelta, kDelta);
  }
  ~Scene() { AnimManager::Release(); }
};

// The baseline's view of a scene: bone and curve pointers resolved once.
struct DirectBlend {
  struct Bound {
    Engine::Transform* bone;
    const Engine::AnimationCurve* a[6];
    const Engine::AnimationCurve* b[6];
  };
  std::vector<Bound> bound;
  double timeA = 0.25, timeB = 0.25, weightB = 0.001;

  explicit DirectBlend(const Scene& scene) {
    auto curveOf = [](const Engine::AnimationClip& clip, int bone, int k) {
      return &clip.curves[static_cast<size_t>(bone * 6 + k)].curve;
    };
    for (auto& m : scene.models) {
      for (int b = 0; b < 3; ++b) {
        Bound x{m->transform()->Find(kBones[b]), {}, {}};
        for (int k = 0; k < 6; ++k) {
          x.a[k] = curveOf(*scene.clips[0], b, k);
          x.b[k] = curveOf(*scene.clips[1], b, k);
        }
        bound.push_back(x);
      }
    }
  }

  // The same sampling and blending, written for this one case.
  void Frame() {
    timeA += kDelta;
    timeB += kDelta;
    weightB = std::fmin(1.0, weightB + 1e-6);
    const float ta = static_cast<float>(std::fmod(timeA, 1.0)), tb = static_cast<float>(std::fmod(timeB, 1.0));
    const float wb = static_cast<float>(weightB), wa = 1 - wb;
    for (const Bound& x : bound) {
      float a[6], b[6];
      for (int k = 0; k < 6; ++k) {
        a[k] = x.a[k]->Evaluate(ta);
        b[k] = x.b[k]->Evaluate(tb);
      }
      x.bone->localPosition = {wa * a[0] + wb * b[0], wa * a[1] + wb * b[1], wa * a[2] + wb * b[2]};
      Engine::Vector4 qa = Engine::EulerToQuaternion({a[3], a[4], a[5]});
      Engine::Vector4 qb = Engine::EulerToQuaternion({b[3], b[4], b[5]});
      const float side = qa.x * qb.x + qa.y * qb.y + qa.z * qb.z + qa.w * qb.w < 0 ? -wb : wb;
      Engine::Vector4 q{wa * qa.x + side * qb.x, wa * qa.y + side * qb.y, wa * qa.z + side * qb.z,
                        wa * qa.w + side * qb.w};
      const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
      x.bone->localEulerAngles = Engine::QuaternionToEuler({q.x / n, q.y / n, q.z / n, q.w / n});
    }
  }
};

// Milliseconds per frame over `frames` frames.
template <class F>
double MsPerFrame(int frames, F&& frame) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  benchmark::ClobberMemory();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 7, only = 0;  // --models=N: that size alone (for a profile)
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--rounds=", 0) == 0) {
      rounds = std::max(5, std::atoi(arg.c_str() + 9));
    } else if (arg.rfind("--models=", 0) == 0) {
      only = std::atoi(arg.c_str() + 9);
    } else {
      std::fprintf(stderr, "bench_animation: unknown argument %s (--rounds=N, at least 5; --models=N)\n", arg.c_str());
      return 2;
    }
  }
  // Both on the same scene (the same bones in the same memory), interleaved round by
  // round: ours, baseline, ours, baseline... so a change of load hits both alike.
  const int counts[] = {100, 1000, 10000};
  double perModel[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c) {
    const int n = counts[c];
    if (only > 0 && n != only) continue;
    Scene scene(n);
    DirectBlend direct(scene);
    const int frames = std::max(10, 300000 / n);
    auto ours = [&] { scene.player.graphs().EvaluateFrame(kDelta, kDelta); };
    auto base = [&] { direct.Frame(); };
    MsPerFrame(frames / 4 + 1, ours);  // warm: caches, first binding of the clips
    MsPerFrame(frames / 4 + 1, base);
    std::vector<double> a, b, ratio;
    for (int r = 0; r < rounds; ++r) {
      a.push_back(MsPerFrame(frames, ours));
      b.push_back(MsPerFrame(frames, base));
      ratio.push_back(a.back() / b.back());
      std::printf("round %d, %d models: ours %.3f ms, direct two-clip blend %.3f ms per frame\n", r + 1, n, a.back(),
                  b.back());
    }
    const auto sa = QuonBench::Spread::Of(a), sb = QuonBench::Spread::Of(b), sr = QuonBench::Spread::Of(ratio);
    perModel[c] = sa.median / n * 1e6;  // ns
    std::printf(
        "summary: model animation, %d models (8 states, cross-fade in progress): %.3f ms per frame (min %.3f, max "
        "%.3f), %.2f%% of a 33 ms frame; direct two-clip blend %.3f ms (min %.3f, max %.3f); %s\n",
        n, sa.median, sa.min, sa.max, sa.median / 33.0 * 100, sb.median, sb.min, sb.max,
        QuonBench::SpreadText("ratio", sr, "%.2f").c_str());
    std::fflush(stdout);
  }
  std::printf(
      "summary: model animation per model (medians): %.2f us (100), %.2f us (1000), %.2f us (10000); 10000 vs 100: "
      "%.2f\n",
      perModel[0] / 1e3, perModel[1] / 1e3, perModel[2] / 1e3, perModel[2] / perModel[0]);
  return 0;
}
