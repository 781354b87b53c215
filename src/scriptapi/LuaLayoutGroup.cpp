/*
 * Binds the UI layout components to Lua: the size overrides of a single object, the two fitters,
 * and the row, column and grid groups. Templates bind what several classes have in common, so the
 * groups offer the same alignment, padding and SetLayout members. Enumerations are bound before
 * the classes whose properties use them, and each concrete component also gets a
 * RegisterComponentPusher call after its binding. Pairs and paddings cross to Lua as separate
 * numbers through Get and Set methods instead of as objects.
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
void EnumProperty(QuonLua::LuaClass<T>& bound, const char* name, E T::*field, const char* text) {
  // The member pointer is captured by value, so the accessors stay valid after this function
  // returns. The setter only stores the value; it starts no layout pass.
  bound.Property(
      name, [field](const T& self) { return self.*field; }, [field](T& self, E value) { self.*field = value; }, {text});
}

// What every layout group shows: padding (left, right, top, bottom), child alignment
// and an immediate layout pass.
template <class G>
QuonLua::LuaClass<G>& GroupMembers(QuonLua::LuaClass<G>& bound) {
  // Both template arguments are named on purpose. For a field that G inherits, &G::childAlignment
  // has the base class's member type, and deducing T from it and from bound would give two
  // different answers. With T fixed to G the pointer simply converts.
  EnumProperty<G, TextAnchor>(bound, "childAlignment", &G::childAlignment,
                              "where the children sit in the space left over");
  // The same binding is returned so that a caller can go on chaining, as BindLinearGroup does.
  return bound
      .Method("GetPadding",
              [](const G& g) {
                // Four separate results in the order SetPadding takes them, so a script can read
                // them, change one and pass all four back.
                return std::tuple<int32_t, int32_t, int32_t, int32_t>(g.padding.left, g.padding.right, g.padding.top,
                                                                      g.padding.bottom);
              },
              {.text = "The space kept free inside its edges", .returns = "left, right, top, bottom"})
      .Method("SetPadding",
              [](G& g, int32_t left, int32_t right, int32_t top, int32_t bottom) {
                // Replaces all four edges together; there is no way here to set one alone. A
                // script that wants only a new top of 8 over 4, 4, 2, 2 calls SetPadding(4, 4, 8,
                // 2).
                g.padding = {left, right, top, bottom};
              },
              {"Sets the space kept free inside its edges", {{"left"}, {"right"}, {"top"}, {"bottom"}}})
      .Method("SetLayout", &G::SetLayout, {"Places the children now rather than at the end of the frame"});
}

// Binds a row or column group. G must have the six fields named below, with one number for
// spacing; the grid keeps a pair there and is therefore bound by hand further down.
template <class G>
void BindLinearGroup(QuonLua::LuaEnv& env, const char* path, const char* text) {
  QuonLua::LuaClass<G> bound(env, path, text);
  // The word template is required because the type of bound depends on G; without it the compiler
  // would read the angle bracket as less-than.
  bound.template Extends<LayoutGroup>();
  // The shared members are bound on G itself as well as on the base class, so these accessors take
  // a G.
  GroupMembers(bound)
      .Property("spacing", &G::spacing, {"the gap between children"})
      .Property("childForceExpandWidth", &G::childForceExpandWidth, {"whether children widen to share free space"})
      .Property("childForceExpandHeight", &G::childForceExpandHeight,
                {"whether children grow taller to share free space"})
      .Property("childControlWidth", &G::childControlWidth, {"whether it sets its children's widths"})
      .Property("childControlHeight", &G::childControlHeight, {"whether it sets its children's heights"})
      .Property("reverseArrangement", &G::reverseArrangement, {"whether the children go in reverse order"});
  // Done after the class is bound, as for the other concrete components here. The base class
  // LayoutGroup gets no such call.
  RegisterComponentPusher<G>();
}

}  // namespace

// Keep each enumeration ahead of the class that has a property of its type when adding to this
// function.
void RegisterLuaLayoutGroup(QuonLua::LuaEnv& env) {
  // The nine places combine three heights with three sides. In this function they serve the
  // childAlignment property of the groups.
  QuonLua::LuaEnum<TextAnchor>(env, "Engine.TextAnchor", "A place in a rectangle")
      .Value("UpperLeft", TextAnchor::UpperLeft, "top left")
      .Value("UpperCenter", TextAnchor::UpperCenter, "top middle")
      .Value("UpperRight", TextAnchor::UpperRight, "top right")
      .Value("MiddleLeft", TextAnchor::MiddleLeft, "middle left")
      .Value("MiddleCenter", TextAnchor::MiddleCenter, "centre")
      .Value("MiddleRight", TextAnchor::MiddleRight, "middle right")
      .Value("LowerLeft", TextAnchor::LowerLeft, "bottom left")
      .Value("LowerCenter", TextAnchor::LowerCenter, "bottom middle")
      .Value("LowerRight", TextAnchor::LowerRight, "bottom right");

  // A shared ending for the descriptions of the six size properties. They start from a std::string
  // because two plain C strings cannot be joined with +.
  const char* kUnset = "; -1 leaves it to the child's own size";
  QuonLua::LuaClass<LayoutElement>(env, "Engine.LayoutElement",
                                   "Overrides the sizes a layout group reads of its object")
      .Property("ignoreLayout", &LayoutElement::ignoreLayout, {"whether the group leaves the object where it is"})
      .Property("minWidth", &LayoutElement::minWidth, {std::string("the least width") + kUnset})
      .Property("minHeight", &LayoutElement::minHeight, {std::string("the least height") + kUnset})
      .Property("preferredWidth", &LayoutElement::preferredWidth, {std::string("the wanted width") + kUnset})
      .Property("preferredHeight", &LayoutElement::preferredHeight, {std::string("the wanted height") + kUnset})
      .Property("flexibleWidth", &LayoutElement::flexibleWidth, {std::string("its share of spare width") + kUnset})
      .Property("flexibleHeight", &LayoutElement::flexibleHeight, {std::string("its share of spare height") + kUnset});
  RegisterComponentPusher<LayoutElement>();

  using FitMode = ContentSizeFitter::FitMode;
  // The fitter uses this type once for each axis, so the two can differ: Unconstrained across and
  // PreferredSize down keeps a text box's width and lets its height follow the text.
  QuonLua::LuaEnum<FitMode>(env, "Engine.ContentSizeFitter.FitMode", "What a fitter sizes its object to")
      .Value("Unconstrained", FitMode::Unconstrained, "nothing: the size is left alone")
      .Value("MinSize", FitMode::MinSize, "its content's least size")
      .Value("PreferredSize", FitMode::PreferredSize, "its content's wanted size");
  // A named object, because EnumProperty takes the binding by non-const reference and a temporary
  // could not be passed to it.
  QuonLua::LuaClass<ContentSizeFitter> fitter(env, "Engine.ContentSizeFitter", "Sizes its object to its content");
  EnumProperty<ContentSizeFitter, FitMode>(fitter, "horizontalFit", &ContentSizeFitter::horizontalFit,
                                           "what the width follows");
  EnumProperty<ContentSizeFitter, FitMode>(fitter, "verticalFit", &ContentSizeFitter::verticalFit,
                                           "what the height follows");
  // Assigning either fit only stores the mode; a script that needs the new size at once calls this
  // afterwards.
  fitter.Method("SetLayout", &ContentSizeFitter::SetLayout, {"Sizes the object now"});
  RegisterComponentPusher<ContentSizeFitter>();

  using AspectMode = AspectRatioFitter::AspectMode;
  // The last two differ in which side of the parent limits the size. With ratio 1 in a parent of
  // 200 by 100, FitInParent means 100 by 100 and EnvelopeParent means 200 by 200, which overlaps
  // the parent's edges.
  QuonLua::LuaEnum<AspectMode>(env, "Engine.AspectRatioFitter.AspectMode", "How the ratio is kept")
      .Value("None", AspectMode::None, "not at all")
      .Value("WidthControlsHeight", AspectMode::WidthControlsHeight, "the height follows the width")
      .Value("HeightControlsWidth", AspectMode::HeightControlsWidth, "the width follows the height")
      .Value("FitInParent", AspectMode::FitInParent, "as large as fits inside the parent")
      .Value("EnvelopeParent", AspectMode::EnvelopeParent, "as small as covers the parent");
  QuonLua::LuaClass<AspectRatioFitter> aspect(env, "Engine.AspectRatioFitter",
                                              "Keeps its object's width-to-height ratio");
  EnumProperty<AspectRatioFitter, AspectMode>(aspect, "aspectMode", &AspectRatioFitter::aspectMode, "how");
  // A plain stored number, width over height: at ratio 2 a width of 320 goes with a height of 160
  // under WidthControlsHeight.
  aspect.Property("aspectRatio", &AspectRatioFitter::aspectRatio, {"width divided by height"})
      .Method("SetLayout", &AspectRatioFitter::SetLayout, {"Sizes the object now"});
  RegisterComponentPusher<AspectRatioFitter>();

  // The members every layout group shares, once, for the classes that extend it.
  QuonLua::LuaClass<LayoutGroup> group(env, "Engine.LayoutGroup",
                                       "Places its object's children: the base of the groups");
  // Instantiated for the base class too, so the shared members need to exist on LayoutGroup itself
  // and not just on the groups derived from it.
  GroupMembers(group);
  // Row and column differ here only in their C++ type, Lua path and description; a property added
  // to BindLinearGroup appears on both.
  BindLinearGroup<HorizontalLayoutGroup>(env, "Engine.HorizontalLayoutGroup", "Places its children in a row");
  BindLinearGroup<VerticalLayoutGroup>(env, "Engine.VerticalLayoutGroup", "Places its children in a column");

  using Grid = GridLayoutGroup;
  QuonLua::LuaEnum<Grid::Corner>(env, "Engine.GridLayoutGroup.Corner", "Where the first cell goes")
      .Value("UpperLeft", Grid::Corner::UpperLeft, "top left")
      .Value("UpperRight", Grid::Corner::UpperRight, "top right")
      .Value("LowerLeft", Grid::Corner::LowerLeft, "bottom left")
      .Value("LowerRight", Grid::Corner::LowerRight, "bottom right");
  // With three columns, Horizontal puts the fourth child at the start of the second row; with
  // three rows, Vertical puts it at the start of the second column.
  QuonLua::LuaEnum<Grid::Axis>(env, "Engine.GridLayoutGroup.Axis", "Which way the cells fill first")
      .Value("Horizontal", Grid::Axis::Horizontal, "along rows")
      .Value("Vertical", Grid::Axis::Vertical, "along columns");
  // The two fixed choices take their number from constraintCount. Seven children with
  // FixedColumnCount and a count of 3 need three rows, the last holding one child.
  QuonLua::LuaEnum<Grid::Constraint>(env, "Engine.GridLayoutGroup.Constraint", "What fixes the grid's shape")
      .Value("Flexible", Grid::Constraint::Flexible, "as many cells per row as fit")
      .Value("FixedColumnCount", Grid::Constraint::FixedColumnCount, "constraintCount columns")
      .Value("FixedRowCount", Grid::Constraint::FixedRowCount, "constraintCount rows");
  // Bound without BindLinearGroup, since the grid has a cell size and lacks the options to control
  // or expand its children in this binding.
  QuonLua::LuaClass<Grid> grid(env, "Engine.GridLayoutGroup", "Places its children in a grid of equal cells");
  grid.Extends<LayoutGroup>();
  GroupMembers(grid);
  EnumProperty<Grid, Grid::Corner>(grid, "startCorner", &Grid::startCorner, "where the first cell goes");
  EnumProperty<Grid, Grid::Axis>(grid, "startAxis", &Grid::startAxis, "which way the cells fill first");
  EnumProperty<Grid, Grid::Constraint>(grid, "constraint", &Grid::constraint, "what fixes the grid's shape");
  // Cell size and spacing follow as method pairs, as both have two parts. Scripts therefore use
  // GetSpacing and SetSpacing on a grid, but the plain spacing property on a row or column.
  grid.Property("constraintCount", &Grid::constraintCount, {"the fixed number of columns or rows"})
      .Method("GetCellSize", [](const Grid& g) { return std::tuple<float, float>(g.cellSize.x, g.cellSize.y); },
              {.text = "The size of each cell", .returns = "width, height"})
      .Method("SetCellSize",
              [](Grid& g, float w, float h) {
                // Width and height are replaced together, so a script that changes one must pass
                // the other's present value as well.
                g.cellSize = {w, h};
              },
              {"Sets the size of each cell", {{"width"}, {"height"}}})
      .Method("GetSpacing", [](const Grid& g) { return std::tuple<float, float>(g.spacing.x, g.spacing.y); },
              {.text = "The gaps between cells", .returns = "x, y"})
      .Method("SetSpacing",
              [](Grid& g, float x, float y) {
                // The first number is the gap across, the second the gap down, in the order
                // GetSpacing returns them.
                g.spacing = {x, y};
              },
              {"Sets the gaps between cells", {{"x"}, {"y"}}});
  RegisterComponentPusher<Grid>();
}

}  // namespace QuonCore::Api
