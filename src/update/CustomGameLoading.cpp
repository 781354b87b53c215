/*
 * Drives one loading screen through a single shared State, whose weak reference to the screen's
 * root is the starting point for the other lookups. Show stores that root, then loads and scales
 * the background and picks a decoration set; the setters find their parts by item number when
 * first needed and remember them. SetProgressBar only records a start time and a duration, and
 * Update turns these into a slider value on each call. Hide destroys the screen and its texture
 * and resets the State, so Show can build a new one. Text and progress calls made without a screen
 * do nothing.
 */
#include "CustomGameLoading.h"

#include <algorithm>
#include <array>

#include "engine/assets/Asset.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "resource/ResourceDefine.h"
#include "storage/IOUtils.h"
#include "storage/TextureLoader.h"
#include "ui/UIBehaviourGroup.h"
#include "ui/UIPrefabLoader.h"

using QuonCore::UI::UIBehaviourGroup;

namespace {

// The screen's parts: weak, the screen's hierarchy owns them.
struct State {
  // Unlike the weak fields, this is a strong reference, so the texture is held until Hide destroys
  // it.
  std::shared_ptr<Engine::Texture2D> tex2DObj;
  std::weak_ptr<Engine::GameObject> loadingBGView;
  std::weak_ptr<Engine::GameObject> loadingEff;  // never set by this executor
  std::weak_ptr<Engine::Text> textTips, textVersion, textVersion2;
  std::weak_ptr<Engine::Slider> imageProgressbar;
  std::weak_ptr<Engine::GameObject> text2, text1, text3, Image2, Image1, Image3, bg1, bg2, bg3;
  float progressBarDuration = 0;
  // In the seconds of Engine::Time::time(), kept as a double like the clock readings it is
  // subtracted from.
  double progressBarStarTime = 0;
  bool progressBarRunning = false;
};

// Built on first use. Hide assigns a fresh State into the same object, so references to it stay
// valid.
State& S() {
  static State state;
  return state;
}

template <typename T>
T* Live(const std::weak_ptr<T>& weak) {
  // Both checks count: the weak reference may have expired, or the engine may regard a still
  // referenced object as null. The lock ends on return, so the raw pointer is good only while
  // another owner keeps the object.
  auto object = weak.lock();
  return Engine::Object::IsNull(object) ? nullptr : object.get();
}

Engine::GameObject* View() { return Live(S().loadingBGView); }

UIBehaviourGroup* Group() {
  // Searched anew on each call, so nothing stale remains after the screen is replaced.
  Engine::GameObject* view = View();
  return view ? view->GetComponentInChildren<UIBehaviourGroup>().get() : nullptr;
}

template <typename T>
std::shared_ptr<T> ItemComponent(int32_t id) {
  UIBehaviourGroup* group = Group();
  return group ? group->GetItemComponent<T>(id) : nullptr;
}

std::weak_ptr<Engine::GameObject> ItemObject(int32_t id) {
  UIBehaviourGroup* group = Group();
  return group ? group->GetItemObject(id) : nullptr;
}

// The text of item `id`, looked up once per screen.
Engine::Text* TextOf(std::weak_ptr<Engine::Text>& cache, int32_t id) {
  if (!View()) return nullptr;
  if (Engine::Text* t = Live(cache)) return t;
  // A failed lookup leaves the cache empty, so the next call tries again.
  cache = ItemComponent<Engine::Text>(id);
  return Live(cache);
}

Engine::Vector2 SizeOf(const Engine::GameObject& object) {
  if (auto rt = object.GetComponent<Engine::RectTransform>()) {
    Engine::Rect r = rt->rect();
    return {r.width, r.height};
  }
  return Engine::RectTransform::LayoutSizeOf(&object);
}

void LoadBackground() {
  UIBehaviourGroup* group = Group();
  if (!group) {
    Engine::Log::Error("找不到UIBehaviourGroup，无法初始化启动背景图");
    return;
  }
  if (!group->GetItem(4)) {
    Engine::Log::Error("no UIBehaviourItem found");
    return;
  }
  auto rawImage = group->GetItemComponent<Engine::RawImage>(4);
  if (!rawImage) {
    Engine::Log::Error("no RawImage found");
    return;
  }
  // A texture still alive from an earlier screen is reused; a destroyed one is dropped and loaded
  // again.
  if (Engine::Object::IsNull(S().tex2DObj)) {
    S().tex2DObj = nullptr;
    const std::string path = CustomGameLoading::PATH_TEXTURE();
    auto bytes = QuonCore::Util::IOUtils::GetBinaryAsset(path);
    if (!bytes) {
      Engine::Log::Error("loading background not found: " + path);
    } else {
      S().tex2DObj = QuonCore::Util::TextureLoader::LoadKTXTexture(*bytes);
      if (!S().tex2DObj) Engine::Log::Error("loading background is not a KTX texture: " + path);
    }
  }
  // Without a texture the template's image and scale stay as they are, and Show still goes on to
  // the decoration.
  if (!S().tex2DObj) return;
  rawImage->texture = S().tex2DObj;

  // Cover the canvas: scale both axes by the larger ratio of the two aspects.
  const Engine::Vector2 image = SizeOf(*rawImage->gameObject());
  Engine::GameObject* canvas = Engine::GameObject::Find("Canvas");
  const Engine::Vector2 screen = canvas ? SizeOf(*canvas) : Engine::RectTransform::LayoutSizeOf(nullptr);
  // Keeps zero sizes out of the divisions below.
  if (image.x <= 0 || image.y <= 0 || screen.x <= 0 || screen.y <= 0) return;
  const float a = image.x / image.y;
  const float c = screen.x / screen.y;
  // One ratio is the inverse of the other, so the scale is never below 1. An image of 1600x800 (a
  // = 2) on a canvas of 1000x1000 (c = 1) gives max(2, 0.5) = 2.
  const float s = std::max(a / c, c / a);
  rawImage->transform()->localScale = {s, s, 1};
}

void ShowDecoration() {
  State& st = S();
  st.text2 = ItemObject(7);
  st.Image2 = ItemObject(9);
  st.bg2 = ItemObject(11);
  st.text1 = ItemObject(8);
  st.Image1 = ItemObject(10);
  st.bg1 = ItemObject(12);
  // The third set breaks the numbering pattern of the others: its text is item 15, after its
  // images.
  st.text3 = ItemObject(15);
  st.Image3 = ItemObject(13);
  st.bg3 = ItemObject(14);
  const std::string tag = Engine::Application::metaData("SERVER_TAG").value_or("");
  // Any tag other than the two compared selects set 1.
  const int shown = tag == "qsdk_pelorin" ? 2 : tag == "qsdk_pelorin2" ? 3 : 1;
  const std::array<std::array<std::weak_ptr<Engine::GameObject>*, 3>, 3> sets{{
      {&st.text1, &st.Image1, &st.bg1},
      {&st.text2, &st.Image2, &st.bg2},
      {&st.text3, &st.Image3, &st.bg3},
  }};
  for (size_t i = 0; i < sets.size(); ++i) {
    for (auto* weak : sets[i]) {
      // Sets count from 1 and the array from 0, so shown = 2 activates index 1 and deactivates the
      // rest. Items absent from the template are skipped.
      if (Engine::GameObject* o = Live(*weak)) o->SetActive(static_cast<int>(i) + 1 == shown);
    }
  }
}

}  // namespace

std::string CustomGameLoading::PATH_TEXTURE() {
  return QuonCore::Resource::ResourceDefine::BUILD_FOLDER + "loadingbg.ktx";
}

void CustomGameLoading::Show() {
  if (View()) return;
  UIBehaviourGroup::RegisterType();
  auto view = QuonCore::UI::UIPrefabLoader::Show(PATH_PREFAB);
  if (!view) return;
  // Must be stored before the two calls below, which reach the item group through View().
  S().loadingBGView = view;
  LoadBackground();
  ShowDecoration();
}

void CustomGameLoading::Hide() {
  State& st = S();
  Engine::GameObject* view = View();
  // Hidden first, so the background is no longer on show when its texture is destroyed.
  if (view) view->SetActive(false);
  if (st.tex2DObj) {
    Engine::Asset::Destroy(st.tex2DObj.get());
    st.tex2DObj = nullptr;
  }
  if (Engine::GameObject* eff = Live(st.loadingEff)) Engine::GameObject::Destroy(eff);
  if (view) Engine::GameObject::Destroy(view);
  // Also clears the running flag, so a later Update returns at once.
  st = State{};
}

void CustomGameLoading::SetVersion(const std::string& version) {
  if (Engine::Text* t = TextOf(S().textVersion, 5)) t->text = version;
}

void CustomGameLoading::SetVersion2(const std::string& version) {
  if (Engine::Text* t = TextOf(S().textVersion2, 6)) t->text = version;
}

void CustomGameLoading::SetTips(const std::string& tips) {
  if (Engine::Text* t = TextOf(S().textTips, 2)) t->text = tips;
}

void CustomGameLoading::SetProgressBar(float /*value*/, float duration) {
  State& st = S();
  if (!View()) return;
  // The slider is looked up and emptied only on the first call for a screen.
  if (!Live(st.imageProgressbar)) {
    auto slider = ItemComponent<Engine::Slider>(3);
    if (!slider) return;
    st.imageProgressbar = slider;
    slider->set_value(0);
  }
  if (duration != 0) {
    // Calling again during a run restarts the fill from this moment instead of continuing it.
    st.progressBarStarTime = Engine::Time::time();
    st.progressBarDuration = duration;
    st.progressBarRunning = true;
  } else {
    st.progressBarRunning = false;
  }
}

void CustomGameLoading::Update() {
  State& st = S();
  if (!st.progressBarRunning) return;
  Engine::Slider* slider = Live(st.imageProgressbar);
  // The screen can disappear without Hide; the animation then ends here.
  if (!slider) {
    st.progressBarRunning = false;
    return;
  }
  const double now = Engine::Time::time();
  // With start 100 and duration 4, time 101 gives 0.25 and time 105 is capped at 1. The duration
  // cannot be zero here, because SetProgressBar sets the running flag only for a non-zero one.
  slider->set_value(static_cast<float>(std::min(1.0, (now - st.progressBarStarTime) / st.progressBarDuration)));
  // Reaching the end counts as past it, so the bar rests full and stopped.
  if (now >= st.progressBarStarTime + st.progressBarDuration) st.progressBarRunning = false;
}

Engine::GameObject* CustomGameLoading::loadingBGView() { return View(); }
// Null until SetProgressBar has found the slider, even while a screen is shown.
Engine::Slider* CustomGameLoading::imageProgressbar() { return Live(S().imageProgressbar); }
bool CustomGameLoading::progressBarRunning() { return S().progressBarRunning; }
// Refers to the shared field itself, so it reads null after Hide; copy the pointer to keep hold of
// the object.
const std::shared_ptr<Engine::Texture2D>& CustomGameLoading::tex2DObj() { return S().tex2DObj; }
