#pragma once

namespace QuonCore::UI {

// Makes the framework's UI components (the index, the event handlers, ButtonScale,
// AutoFit, NoDrawGraphic, RaycastImage, UIEventThrough, CanvasShowSize, ResetBgSize)
// and the presentation components known to object templates. Idempotent.
void RegisterFrameworkUITypes();

}  // namespace QuonCore::UI
