#pragma once
#include <string>

#include "Graphic.h"

namespace Engine {

// A text-mesh label: text drawn as a mesh of glyph quads, with its own alpha (the
// colour's alpha). The mesh has one quad per visible character of a monospaced
// em-box layout, enough for sizes, clipping and fades headless. Main thread only.
class TextMeshLabel : public Graphic {
 public:
  float fontSize = 36;

  const std::string& text() const { return text_; }
  void set_text(std::string value);
  float alpha() const { return color.a; }
  void set_alpha(float value);
  // Width and height the text wants at its size (lines split at '\n').
  Vector2 preferredSize() const;

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;

 private:
  std::string text_;
};

// The number of code points of UTF-8 text (a broken sequence counts each byte).
size_t Utf8Length(const std::string& text);
// The layout size of `text` in a monospaced em-box of `fontSize`: half an em per
// character, 1.2 em per line.
Vector2 MonospaceTextSize(const std::string& text, float fontSize);

}  // namespace Engine
