/*
 * Awake installs the executor first, because Start and Update reach it through the facade.
 */
#include "InitCustomGameLoading.h"

#include <memory>

#include "CustomGameLoading.h"
#include "GameLoading.h"

void InitCustomGameLoading::Awake() { GameLoading::SetExecutor(std::make_shared<CustomGameLoading>()); }
void InitCustomGameLoading::Start() { GameLoading::Show(); }
void InitCustomGameLoading::Update() { GameLoading::Update(); }
