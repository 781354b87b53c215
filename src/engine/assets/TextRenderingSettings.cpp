/*
 * Builds the settings asset from its serialized fields and forwards the static text-rendering
 * queries to one shared, replaceable source. The source is asked again on each query, so its
 * answers may change between calls, and with none installed every query returns null.
 */
#include "TextRenderingSettings.h"

namespace Engine {

namespace {
// A function-local static is constructed on first use, so no start-up order between source files
// matters; the reference lets the setter replace the pointer in place.
std::shared_ptr<ITextSettingsSource>& Source() {
  static std::shared_ptr<ITextSettingsSource> source;
  return source;
}
}  // namespace

std::shared_ptr<TextRenderingSettings> TextRenderingSettings::FromFields(std::string name,
                                                                         const SerializedValue& fields) {
  auto s = std::make_shared<TextRenderingSettings>(std::move(name));
  s->defaultFontAsset = fields["defaultFontAsset"].asset();
  s->defaultSpriteAsset = fields["defaultSpriteAsset"].asset();
  s->defaultStyleSheet = fields["defaultStyleSheet"].asset();
  return s;
}

void TextRendering::SetSettingsSource(std::shared_ptr<ITextSettingsSource> source) { Source() = std::move(source); }
std::shared_ptr<ITextSettingsSource> TextRendering::settingsSource() { return Source(); }
std::shared_ptr<TextRenderingSettings> TextRendering::settings() { return Source() ? Source()->settings() : nullptr; }
std::shared_ptr<Object> TextRendering::defaultFontAsset() { return Source() ? Source()->defaultFontAsset() : nullptr; }
std::shared_ptr<Object> TextRendering::defaultSpriteAsset() {
  return Source() ? Source()->defaultSpriteAsset() : nullptr;
}
std::shared_ptr<Object> TextRendering::defaultStyleSheet() {
  return Source() ? Source()->defaultStyleSheet() : nullptr;
}

}  // namespace Engine
