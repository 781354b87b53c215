// The UI's two per-event and per-frame walks:
// - raycast: EventSystem::RaycastAll of one screen point against a canvas of 5,000 UI
//   objects (100 panels of 49 images, every tenth panel masked), as each pointer event
//   does; the baseline is the least a hit test can do, a scan of the same objects'
//   screen rectangles precomputed in a flat array (no hierarchy, no masks, no order);
// - layout: VerticalLayoutGroup::SetLayout over 100, 1,000 and 10,000 children; the
//   baseline writes the same 1,000 rectangles from precomputed sizes in a plain loop.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/player/Player.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputScript.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"

namespace {

using namespace Engine;

// The size matches the reference resolution set in Canvas5000, the span of its panel grid and the
// range Points draws from, so all four have to change together.
PlayerConfig Screen() {
  PlayerConfig c;
  c.screenWidth = 1920;
  c.screenHeight = 1080;
  return c;
}

// Anchors and pivot all sit at (0, 0), so `at` places the object's own corner relative to the same
// corner of its parent, and sizeDelta is the plain size. Callers drop the returned pointer and
// later reach the object through its parent.
std::shared_ptr<GameObject> UIObject(const std::string& name, Transform* parent, Vector2 at, Vector2 size) {
  auto o = GameObject::Create(name);
  o->transform()->SetParent(parent);
  auto rt = o->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
  rt->anchoredPosition = at;
  rt->sizeDelta = size;
  return o;
}

// Members are built in declaration order, so the Player exists before the first GameObject is
// created and is destroyed after the canvas pointer is released.
struct Canvas5000 {
  Player player{Screen()};
  std::shared_ptr<GameObject> canvas = GameObject::Create("Canvas");
  EventSystem* events;
  std::vector<Rect> flat;  // every image's screen rectangle, for the baseline
  Canvas5000() {
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<CanvasScaler>()->referenceResolution = {1920, 1080};
    events = EventSystem::Ensure();
    int count = 0;
    for (int p = 0; p < 100; ++p) {
      // A 10 by 10 grid filled row by row: p = 37 is column 7, row 3, at (1344, 324). The last
      // panel starts at (1728, 972) and ends exactly at 1920 x 1080, so the panels tile the
      // screen.
      const Vector2 at{static_cast<float>((p % 10) * 192), static_cast<float>((p / 10) * 108)};
      auto panel = UIObject("Panel", canvas->transform(), at, {192, 108});
      panel->AddComponent<Image>();
      // With ten panels to a row, these are the ten panels of the first column.
      if (p % 10 == 0) panel->AddComponent<RectMask2D>();
      ++count;
      for (int i = 0; i < 49; ++i) {
        // Items form a 7 by 7 grid with gaps of 2. The last starts at (162, 90) and ends at (187,
        // 103), inside the 192 x 108 panel, so a mask cuts off no part of an item.
        auto item = UIObject("Item", panel->transform(),
                             {static_cast<float>((i % 7) * 27), static_cast<float>((i / 7) * 15)}, {25, 13});
        item->AddComponent<Image>();
        ++count;
      }
    }
    // The point lies outside every panel. The result is thrown away: this makes the first raycast
    // happen during setup, not inside a timed loop.
    for (const auto& r : events->RaycastAll({-1, -1})) (void)r;
    // The baseline's rectangles, as the raycast sees them.
    std::vector<GameObject*> stack{canvas.get()};
    // Depth first with the last child taken first, so `flat` is not in hierarchy order; the
    // baseline needs only the set of rectangles. The canvas has no Image and adds none, which
    // leaves 100 + 100 * 49 = 5000.
    while (!stack.empty()) {
      GameObject* o = stack.back();
      stack.pop_back();
      if (o->GetComponent<Image>()) flat.push_back(RectTransform::ScreenRect(o));
      for (int i = 0; i < o->transform()->childCount(); ++i) stack.push_back(o->transform()->GetChild(i)->gameObject());
    }
    if (count != 5000 || flat.size() != 5000) std::fprintf(stderr, "bench_ui: %d objects\n", count);
  }
};

// Built on the first call, which both raycast benchmarks make before their timed loops, and then
// shared until the process exits.
Canvas5000& Scene5000() {
  static Canvas5000 scene;
  return scene;
}

// The fixed seed gives both raycast benchmarks the same 256 points in the same order, so their
// times compare like with like.
std::vector<Vector2> Points() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> x(0, 1920), y(0, 1080);
  std::vector<Vector2> points(256);
  for (auto& p : points) p = {x(rng), y(rng)};
  return points;
}

void BM_Raycast5000(benchmark::State& state) {
  Canvas5000& s = Scene5000();
  const auto points = Points();
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    auto results = s.events->RaycastAll(points[i++ % points.size()]);
    hits += results.size();
    benchmark::DoNotOptimize(results.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hits_per_event"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Raycast5000)->Unit(benchmark::kMicrosecond);

void BM_FlatRectScan5000(benchmark::State& state) {
  Canvas5000& s = Scene5000();
  const auto points = Points();
  size_t i = 0;
  // Cleared but never shrunk, so the timed loop allocates nothing while an event has at most 64
  // hits.
  std::vector<const Rect*> hits;
  hits.reserve(64);
  for (auto _ : state) {
    const Vector2 p = points[i++ % points.size()];
    hits.clear();
    for (const Rect& r : s.flat) {
      if (p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height) hits.push_back(&r);
    }
    benchmark::DoNotOptimize(hits.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlatRectScan5000)->Unit(benchmark::kMicrosecond);

// The `children` pointers are borrowed from the row objects and stay usable only while those rows
// exist.
struct Column {
  Player player{Screen()};
  std::shared_ptr<GameObject> canvas = GameObject::Create("Canvas");
  std::shared_ptr<VerticalLayoutGroup> group;
  std::vector<RectTransform*> children;
  explicit Column(int n) {
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    auto list = UIObject("List", canvas->transform(), {0, 0}, {400, 1000});
    group = list->AddComponent<VerticalLayoutGroup>();
    group->spacing = 2;
    group->childForceExpandHeight = false;
    for (int i = 0; i < n; ++i) {
      auto row = UIObject("Row", list->transform(), {0, 0}, {10, 10});
      auto e = row->AddComponent<LayoutElement>();
      // Heights cycle through 20 to 26. BM_DirectPlacement1000 repeats this formula, the spacing
      // of 2 and the width of 400, so a change here must be made there too.
      e->preferredHeight = static_cast<float>(20 + i % 7);
      children.push_back(row->GetComponent<RectTransform>().get());
    }
  }
};

// Building the column stays outside the timed loop. Items are children, not passes, so the rates
// for different N compare directly.
void BM_Layout(benchmark::State& state) {
  Column c(static_cast<int>(state.range(0)));
  for (auto _ : state) c.group->SetLayout();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Named BM_Layout/N by the argument itself (a Name() would get the argument appended again).
BENCHMARK(BM_Layout)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_DirectPlacement1000(benchmark::State& state) {
  Column c(1000);
  std::vector<float> heights;
  for (int i = 0; i < 1000; ++i) heights.push_back(static_cast<float>(20 + i % 7));
  for (auto _ : state) {
    float y = 0;
    for (size_t i = 0; i < c.children.size(); ++i) {
      RectTransform& rt = *c.children[i];
      rt.anchorMin = {0, 1};
      rt.anchorMax = {0, 1};
      rt.sizeDelta = {400, heights[i]};
      // The y axis points up from the parent's top edge, hence the minus signs. With pivot (0, 0),
      // the first row (height 20) lands at -20; y becomes 22, and the second (height 21) lands at
      // -43.
      rt.anchoredPosition = {400 * rt.pivot.x, -y - heights[i] * (1 - rt.pivot.y)};
      y += heights[i] + 2;
    }
    // Nothing reads the rectangles back, so this keeps the compiler from dropping the writes.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DirectPlacement1000)->Unit(benchmark::kMicrosecond);

// Parsing and playing a long input script: 200,000 keys over 1000 frames (each frame
// plays 200). Its cost must grow with the events, not with their square.
void BM_InputScript200k(benchmark::State& state) {
  std::string text;
  // Frames count from 1: events 0 to 199 fall on frame 1 and event 199999 on frame 1000.
  for (int i = 0; i < 200000; ++i) text += std::to_string(1 + i / 200) + " key Escape\n";
  for (auto _ : state) {
    // A new Player for each iteration starts the script from the beginning; its construction is
    // part of the measured time.
    Player player{Screen()};
    auto script = InputScript::Parse(text);
    auto input = GameObject::Create("Input")->AddComponent<InputScriptPlayer>();
    input->SetScript(std::move(*script));
    while (!input->finished()) player.Step(1.0f / 30);
    benchmark::DoNotOptimize(input->played());
  }
}
BENCHMARK(BM_InputScript200k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Looks results up by registered name, so renaming a benchmark means changing it here. A benchmark
// that did not run is found as null and its line is replaced or left out.
void Summarise(const QuonBench::Collector& c) {
  const auto* ray = c.Find("BM_Raycast5000");
  const auto* flat = c.Find("BM_FlatRectScan5000");
  if (ray && flat && flat->realNs > 0) {
    // Times arrive in nanoseconds: 330,000 prints as 330.0 us and 1.00% of the 33 ms frame.
    std::printf(
        "summary: ui raycast, 5000 objects: %.1f us per pointer event (%.2f%% of a 33 ms frame), %.1f us for a "
        "flat rectangle scan, ratio %.3g\n",
        ray->realNs / 1e3, ray->realNs / 33e6 * 100, flat->realNs / 1e3, ray->realNs / flat->realNs);
  } else {
    std::printf("summary: ui raycast: not measured\n");
  }
  const auto* l100 = c.Find("BM_Layout/100");
  const auto* l1k = c.Find("BM_Layout/1000");
  const auto* l10k = c.Find("BM_Layout/10000");
  const auto* direct = c.Find("BM_DirectPlacement1000");
  if (l100 && l1k && l10k && direct && direct->realNs > 0) {
    std::printf(
        "summary: ui layout pass: %.1f / %.1f / %.1f us for 100 / 1000 / 10000 children (%.0f / %.0f / %.0f ns "
        "per child), %.1f us for a direct placement of 1000, ratio %.3g\n",
        l100->realNs / 1e3, l1k->realNs / 1e3, l10k->realNs / 1e3, l100->realNs / 100, l1k->realNs / 1000,
        l10k->realNs / 10000, direct->realNs / 1e3, l1k->realNs / direct->realNs);
  } else {
    std::printf("summary: ui layout: not measured\n");
  }
  if (const auto* script = c.Find("BM_InputScript200k")) {
    std::printf("summary: ui input script, 200000 events over 1000 frames: %.0f ms to parse and play\n",
                script->realNs / 1e6);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Set before any benchmark runs, so that lower-level log lines do not mix with the results.
  Engine::Log::SetConsoleLevel(Engine::LogType::Error);
  return QuonBench::RunAndSummarise(argc, argv, Summarise);
}
