#pragma once
#include <memory>
#include <string>

#include "Asset.h"
#include "SerializedValue.h"

namespace Engine {

// The text-rendering package's settings asset: the defaults text components fall
// back to. Font, sprite and style-sheet assets are data assets of those types.
class TextRenderingSettings : public Asset {
 public:
  using Asset::Asset;
  // Fields: "defaultFontAsset", "defaultSpriteAsset", "defaultStyleSheet" (asset
  // references).
  static std::shared_ptr<TextRenderingSettings> FromFields(std::string name, const SerializedValue& fields);

  std::shared_ptr<Object> defaultFontAsset;
  std::shared_ptr<Object> defaultSpriteAsset;
  std::shared_ptr<Object> defaultStyleSheet;

 protected:
  void ReleaseData() override {
    defaultFontAsset.reset();
    defaultSpriteAsset.reset();
    defaultStyleSheet.reset();
  }
};

// Where the text-rendering package takes its settings from; whoever installs a
// source decides the four answers.
class ITextSettingsSource {
 public:
  virtual ~ITextSettingsSource() = default;
  virtual std::shared_ptr<TextRenderingSettings> settings() = 0;
  virtual std::shared_ptr<Object> defaultFontAsset() = 0;
  virtual std::shared_ptr<Object> defaultSpriteAsset() = 0;
  virtual std::shared_ptr<Object> defaultStyleSheet() = 0;
};

// The package's side. Main thread only.
class TextRendering {
 public:
  // None restores "no settings" (every answer none).
  static void SetSettingsSource(std::shared_ptr<ITextSettingsSource> source);
  static std::shared_ptr<ITextSettingsSource> settingsSource();
  static std::shared_ptr<TextRenderingSettings> settings();
  static std::shared_ptr<Object> defaultFontAsset();
  static std::shared_ptr<Object> defaultSpriteAsset();
  static std::shared_ptr<Object> defaultStyleSheet();
};

}  // namespace Engine
