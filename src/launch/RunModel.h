/*
 * Gives two run modes fixed integer values; GameMain starts with Normal.
 */
#pragma once
#include <cstdint>

enum class RunModel : int32_t { Normal = 0, EditorTool = 1 };
