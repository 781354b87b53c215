#include "Statistic.h"

#include <malloc.h>

#include <cmath>

#include "SysApi.h"
#include "engine/assets/ObjectTemplate.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"

namespace {

int64_t ProcessHeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

}  // namespace

void Statistic::RegisterType() { Engine::ComponentTypes::Register<Statistic>("Statistic", nullptr); }

void Statistic::Start() {
  style.fontSize = 20;
  style.color = {0, 1, 0, 1};  // green
}

void Statistic::Update() {
  ++frameCount;
  TimePass += Engine::Time::deltaTime();
  if (TimePass <= 2.0f) return;
  // The window is over 2 s here, so the divisor is never zero. For example, 121 frames in 2.02 s
  // give 59.9, shown as 59.
  FPS = static_cast<int32_t>(std::floor(static_cast<float>(frameCount) / TimePass));
  // The zeros are fallbacks, shown if the query supplies no values.
  iToMemory = std::get<0>(QuonCore::Api::SysApi::GetMemoryInfo(0, 0, 0));
  iMoniMemory = (heapInUse ? heapInUse() : ProcessHeapInUse()) / 1000000;
  frameCount = 0;
  TimePass = 0;
}

std::string Statistic::LabelText() const {
  return "Memory: " + std::to_string(iToMemory) + "  Heap: " + std::to_string(iMoniMemory) +
         "M  FPS: " + std::to_string(FPS);
}

Engine::Rect Statistic::LabelRect() const {
  // A 1920-pixel-wide screen gives 960 - 300 = 660.
  return {static_cast<float>(Engine::Screen::width()) / 2 - 300, 0, 100, 500};
}

void Statistic::OnGUI() { Engine::GUI::Label(LabelRect(), LabelText(), style); }
