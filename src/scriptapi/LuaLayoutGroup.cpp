/*
 * Binds the UI layout components to Lua, with each enumeration registered ahead of the class whose
 * properties use it. Plain fields become properties directly, enumeration fields go through
 * EnumProperty, and values made of several numbers travel as tuples through Get and Set methods.
 * GroupMembers adds what the three layout groups share, BindLinearGroup completes the horizontal
 * and vertical ones, and the grid is finished by hand because its spacing is a pair. Each class
 * binding is followed by its RegisterComponentPusher call.
 */
#include "LuaLayoutGroup.h"

#include <string>
#include <tuple>

#include "LuaComponentRef.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {
namespace {

using namespace Engine;

// An enumeration field as a property of its integer value.
template <class T, class E>
void EnumProperty(QuonLua::LuaClass<T>& bound, const char* name, E T::*field) {
  // Both lambdas capture the member pointer by value, so they stay valid after this function
  // returns and work on whichever object the script passes in. The value is stored as given, with
  // no range test here.
  bound.Property(
      name, [field](const T& self) { return self.*field; }, [field](T& self, E value) { self.*field = value; });
}

// What every layout group shows: padding (left, right, top, bottom), child alignment
// and an immediate layout pass.
template <class G>
QuonLua::LuaClass<G>& GroupMembers(QuonLua::LuaClass<G>& bound) {
  // The template arguments are spelled out on purpose. If the field is declared in a base class,
  // &G::childAlignment has the base's member-pointer type, and deducing T from it would clash with
  // LuaClass<G>; with G named, the pointer converts implicitly.
  EnumProperty<G, TextAnchor>(bound, "childAlignment", &G::childAlignment);
  return bound
      .Method("GetPadding",
              [](const G& g) {
                // The order is left, right, top, bottom, the same as SetPadding takes, so the four
                // values can be handed straight back.
                return std::tuple<int32_t, int32_t, int32_t, int32_t>(g.padding.left, g.padding.right, g.padding.top,
                                                                      g.padding.bottom);
              })
      .Method("SetPadding",
              [](G& g, int32_t left, int32_t right, int32_t top, int32_t bottom) {
                // All four sides are replaced together, so a script changing one side passes the
                // other three again. For example SetPadding(10, 10, 0, 5) leaves 10 on the left
                // and right, 0 on top and 5 at the bottom.
                g.padding = {left, right, top, bottom};
              })
      .Method("SetLayout", &G::SetLayout);
}

// G must offer a single spacing value and the expand, control and reverse fields named below,
// besides what GroupMembers uses.
template <class G>
void BindLinearGroup(QuonLua::LuaEnv& env, const char* path) {
  // A named object is needed because GroupMembers takes a non-const reference, which a temporary
  // cannot bind to. GroupMembers returns that same reference, so the chain continues on this
  // binding.
  QuonLua::LuaClass<G> bound(env, path);
  GroupMembers(bound)
      .Property("spacing", &G::spacing)
      .Property("childForceExpandWidth", &G::childForceExpandWidth)
      .Property("childForceExpandHeight", &G::childForceExpandHeight)
      .Property("childControlWidth", &G::childControlWidth)
      .Property("childControlHeight", &G::childControlHeight)
      .Property("reverseArrangement", &G::reverseArrangement);
  RegisterComponentPusher<G>();
}

}  // namespace

void RegisterLuaLayoutGroup(QuonLua::LuaEnv& env) {
  // Registered first because childAlignment of all three layout groups is of this type.
  QuonLua::LuaEnum<TextAnchor>(env, "Engine.TextAnchor")
      .Value("UpperLeft", TextAnchor::UpperLeft)
      .Value("UpperCenter", TextAnchor::UpperCenter)
      .Value("UpperRight", TextAnchor::UpperRight)
      .Value("MiddleLeft", TextAnchor::MiddleLeft)
      .Value("MiddleCenter", TextAnchor::MiddleCenter)
      .Value("MiddleRight", TextAnchor::MiddleRight)
      .Value("LowerLeft", TextAnchor::LowerLeft)
      .Value("LowerCenter", TextAnchor::LowerCenter)
      .Value("LowerRight", TextAnchor::LowerRight);

  QuonLua::LuaClass<LayoutElement>(env, "Engine.LayoutElement")
      .Property("ignoreLayout", &LayoutElement::ignoreLayout)
      .Property("minWidth", &LayoutElement::minWidth)
      .Property("minHeight", &LayoutElement::minHeight)
      .Property("preferredWidth", &LayoutElement::preferredWidth)
      .Property("preferredHeight", &LayoutElement::preferredHeight)
      .Property("flexibleWidth", &LayoutElement::flexibleWidth)
      .Property("flexibleHeight", &LayoutElement::flexibleHeight);
  RegisterComponentPusher<LayoutElement>();

  using FitMode = ContentSizeFitter::FitMode;
  QuonLua::LuaEnum<FitMode>(env, "Engine.ContentSizeFitter.FitMode")
      .Value("Unconstrained", FitMode::Unconstrained)
      .Value("MinSize", FitMode::MinSize)
      .Value("PreferredSize", FitMode::PreferredSize);
  // Kept in a variable since EnumProperty is a free function and cannot be part of a member chain;
  // the aspect-ratio binding below is built the same way.
  QuonLua::LuaClass<ContentSizeFitter> fitter(env, "Engine.ContentSizeFitter");
  EnumProperty<ContentSizeFitter, FitMode>(fitter, "horizontalFit", &ContentSizeFitter::horizontalFit);
  EnumProperty<ContentSizeFitter, FitMode>(fitter, "verticalFit", &ContentSizeFitter::verticalFit);
  fitter.Method("SetLayout", &ContentSizeFitter::SetLayout);
  RegisterComponentPusher<ContentSizeFitter>();

  using AspectMode = AspectRatioFitter::AspectMode;
  QuonLua::LuaEnum<AspectMode>(env, "Engine.AspectRatioFitter.AspectMode")
      .Value("None", AspectMode::None)
      .Value("WidthControlsHeight", AspectMode::WidthControlsHeight)
      .Value("HeightControlsWidth", AspectMode::HeightControlsWidth)
      .Value("FitInParent", AspectMode::FitInParent)
      .Value("EnvelopeParent", AspectMode::EnvelopeParent);
  QuonLua::LuaClass<AspectRatioFitter> aspect(env, "Engine.AspectRatioFitter");
  EnumProperty<AspectRatioFitter, AspectMode>(aspect, "aspectMode", &AspectRatioFitter::aspectMode);
  aspect.Property("aspectRatio", &AspectRatioFitter::aspectRatio).Method("SetLayout", &AspectRatioFitter::SetLayout);
  RegisterComponentPusher<AspectRatioFitter>();

  BindLinearGroup<HorizontalLayoutGroup>(env, "Engine.HorizontalLayoutGroup");
  BindLinearGroup<VerticalLayoutGroup>(env, "Engine.VerticalLayoutGroup");

  using Grid = GridLayoutGroup;
  QuonLua::LuaEnum<Grid::Corner>(env, "Engine.GridLayoutGroup.Corner")
      .Value("UpperLeft", Grid::Corner::UpperLeft)
      .Value("UpperRight", Grid::Corner::UpperRight)
      .Value("LowerLeft", Grid::Corner::LowerLeft)
      .Value("LowerRight", Grid::Corner::LowerRight);
  QuonLua::LuaEnum<Grid::Axis>(env, "Engine.GridLayoutGroup.Axis")
      .Value("Horizontal", Grid::Axis::Horizontal)
      .Value("Vertical", Grid::Axis::Vertical);
  QuonLua::LuaEnum<Grid::Constraint>(env, "Engine.GridLayoutGroup.Constraint")
      .Value("Flexible", Grid::Constraint::Flexible)
      .Value("FixedColumnCount", Grid::Constraint::FixedColumnCount)
      .Value("FixedRowCount", Grid::Constraint::FixedRowCount);
  // The grid takes the shared members first, then its own three enumerations and the pairs.
  QuonLua::LuaClass<Grid> grid(env, "Engine.GridLayoutGroup");
  GroupMembers(grid);
  EnumProperty<Grid, Grid::Corner>(grid, "startCorner", &Grid::startCorner);
  EnumProperty<Grid, Grid::Axis>(grid, "startAxis", &Grid::startAxis);
  EnumProperty<Grid, Grid::Constraint>(grid, "constraint", &Grid::constraint);
  grid.Property("constraintCount", &Grid::constraintCount)
      // (width, height) of each cell, and the gaps between cells.
      .Method("GetCellSize", [](const Grid& g) { return std::tuple<float, float>(g.cellSize.x, g.cellSize.y); })
      .Method("SetCellSize",
              [](Grid& g, float w, float h) {
                // Width goes to x and height to y: SetCellSize(100, 80) gives cellSize.x = 100 and
                // cellSize.y = 80.
                g.cellSize = {w, h};
              })
      .Method("GetSpacing", [](const Grid& g) { return std::tuple<float, float>(g.spacing.x, g.spacing.y); })
      .Method("SetSpacing", [](Grid& g, float x, float y) {
        // Unlike the linear groups, where spacing is a property, the grid has a horizontal and a
        // vertical gap and so uses this method pair. Both gaps are set at once.
        g.spacing = {x, y};
      });
  RegisterComponentPusher<Grid>();
}

}  // namespace QuonCore::Api
