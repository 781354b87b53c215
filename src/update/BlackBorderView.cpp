/*
 * Puts the launch overlay on screen through the prefab loader, ignoring its result.
 */
#include "BlackBorderView.h"

#include "ui/UIPrefabLoader.h"

void BlackBorderView::Load() { QuonCore::UI::UIPrefabLoader::Show(PATH_PREFAB); }
