#include "GameLoading.h"

namespace {
std::shared_ptr<IGameLoading> s_executor;
}

void GameLoading::SetExecutor(std::shared_ptr<IGameLoading> executor) { s_executor = std::move(executor); }
const std::shared_ptr<IGameLoading>& GameLoading::executor() { return s_executor; }

// Each call holds its own reference, so an executor replaced from inside a call lives
// until that call returns.
void GameLoading::Show() {
  if (auto e = s_executor) e->Show();
}
void GameLoading::Hide() {
  if (auto e = s_executor) e->Hide();
}
void GameLoading::SetVersion(const std::string& version) {
  if (auto e = s_executor) e->SetVersion(version);
}
void GameLoading::SetVersion2(const std::string& version) {
  if (auto e = s_executor) e->SetVersion2(version);
}
void GameLoading::SetTips(const std::string& tips) {
  if (auto e = s_executor) e->SetTips(tips);
}
void GameLoading::SetProgressBar(float value, float duration) {
  if (auto e = s_executor) e->SetProgressBar(value, duration);
}
void GameLoading::Update() {
  if (auto e = s_executor) e->Update();
}
