#pragma once
// The scaler lives with the other UI components.
#include "engine/ui/CanvasScaler.h"
