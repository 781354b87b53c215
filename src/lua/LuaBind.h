#pragma once
// Helpers that expose C++ to Lua: static classes, classes with constructors, methods and
// properties, enumerations, and C++ functions as Lua values.
//
// Registration and every bound call run on the main thread. Registration throws C++
// exceptions (std::invalid_argument for a bad path, std::logic_error for a disposed env);
// bound functions report failures by throwing, and the error gate turns that into a Lua
// error (catchable by pcall) at the Lua boundary.
//
// Parameters of bound functions: bool, integers, floats, enums, std::string,
// std::string_view (valid during the call), std::vector<uint8_t> (a Lua string),
// std::vector<T> (a sequence table), std::optional<T> (nil is none), LuaFunction and
// std::function<Sig> (nil is empty), std::shared_ptr<T> of a bound class (nil is null),
// T& / const T& of a bound class (nil refused), and lua_State* (the state; takes no
// argument). Wrong types raise "bad argument #n to 'f' (x expected, got y)".
// Results: the same types pushed back, void, std::span<const uint8_t>, const char*, and
// std::tuple / std::pair for several results (out-values). More arguments than
// parameters raise too, unless the function takes lua_State* and reads them itself.
//
// Every builder also records what it binds, with Lua types taken from these signatures,
// in the env's LuaApiRegistry (the source of the Lua definitions file and of the API
// reference). A custom LuaType<T> names its Lua type with `static constexpr const char* kLuaName`.
//
// Declaring the API. Each builder takes, last, what the scripts' developer reads about
// the member; the definitions, the reference and the argument errors all come from it:
//
//   QuonLua::LuaClass<Player>(env, "QuonCore.Audio.AudioPlayer", "A voice or clip player")
//       .Extends<Engine::Object>()                   // ---@class ... : Engine.Object
//       .Method("SetVolume", &Player::SetVolume,
//               {"Sets the source's volume", {{"volume", "0 to 1"}}})
//       .Property("loop", &Player::loop, {"whether the clip repeats"})
//       .Function("Create", &Make, {.text = "A new player", .notNil = true});
//   QuonLua::LuaEnum<Kind>(env, "Game.Kind", "What a thing is").Value("A", Kind::A, "the first");
//
// - LuaDoc{text, params, returns, resultTypes, overloads, notNil}: `text` is one line;
//   `params` names every Lua parameter in order (a method's object excluded), each
//   LuaParam{name, text, type, args}; a wrong count throws std::logic_error when binding.
//   A bad argument then reads "bad argument #2 'volume' to 'Path.Name' (...)".
// - Types come from the C++ signature. Make enum results and parameters the C++ enum
//   (pushed as its integer) so they are typed as the bound LuaEnum. `resultTypes`
//   replaces the result types where C++ cannot say it (a union of classes behind a
//   generic object); `notNil` drops the "?" of a result that is never nil (constructors
//   are so by themselves, singletons say it).
// - A callback parameter names its arguments with `args` ({"path", "ok"} turns
//   "fun(p1: string, p2: boolean)" into "fun(path: string, ok: boolean)"); LuaDoc's own
//   `args` does so for a property (or first result) of a function type.
// - A function that reads its arguments itself (a lua_State* parameter) declares their
//   `type` in `params` after the C++-typed ones, and each other accepted form as a
//   LuaOverload{params (typed), results}; undeclared, it shows as `...`.
// - Table functions (`Path.Name`) and methods (`obj:Name`) are told apart by the builder
//   (Function vs Method); properties of objects vs fields of the table likewise.
// - Every table, class, enumeration, value, function, parameter and property must be
//   described: ScriptApiDocsTest walks the live registry and fails on what is not.
//   See src/scriptapi/LuaAudioApi.cpp for a complete example.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "LuaApiRegistry.h"
#include "LuaEnv.h"
#include "LuaFunction.h"
#include "LuaStack.h"

namespace QuonLua {
namespace detail {

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Params = std::tuple<A...>;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
// The call operator of a lambda or function object: its class is not a parameter.
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (*)(A...)> {};

template <class T>
concept BoundObject = requires {
  LuaType<T>::kObject;
};

// The Lua annotation type of a parameter or result type (see LuaApiRegistry).
template <class T>
struct TypeName;
template <class T>
std::string TypeTextOf(const LuaApiRegistry& registry) {
  return TypeName<std::remove_cvref_t<T>>::Get(registry);
}
// "T?" for a type that also takes nil; composite types are parenthesised first.
std::string NilableText(std::string text);
std::string ArrayText(std::string text);

template <class T>
struct TypeName {
  static std::string Get(const LuaApiRegistry& registry) {
    if constexpr (std::is_same_v<T, bool>) {
      return "boolean";
    } else if constexpr (std::is_integral_v<T>) {
      return "integer";
    } else if constexpr (std::is_floating_point_v<T>) {
      return "number";
    } else if constexpr (std::is_enum_v<T>) {
      std::string name = registry.NameOf(&ClassKey<T>::key);
      return name.empty() ? "integer" : name;
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                         std::is_same_v<T, const char*> || std::is_same_v<T, std::span<const uint8_t>>) {
      return "string";
    } else if constexpr (!std::is_class_v<T>) {
      return "any";
    } else if constexpr (requires { LuaType<T>::kLuaName; }) {
      return LuaType<T>::kLuaName;
    } else if constexpr (BoundObject<T>) {
      std::string name = registry.NameOf(&ClassKey<T>::key);
      return name.empty() ? "any" : name;
    } else {
      return "any";
    }
  }
};
template <>
struct TypeName<std::vector<uint8_t>> {
  static std::string Get(const LuaApiRegistry&) { return "string"; }
};
template <class T>
struct TypeName<std::vector<T>> {
  static std::string Get(const LuaApiRegistry& registry) { return ArrayText(TypeTextOf<T>(registry)); }
};
template <class T>
struct TypeName<std::optional<T>> {
  static std::string Get(const LuaApiRegistry& registry) { return NilableText(TypeTextOf<T>(registry)); }
};
template <class T>
struct TypeName<std::shared_ptr<T>> {
  static std::string Get(const LuaApiRegistry& registry) { return NilableText(TypeTextOf<T>(registry)); }
};
template <>
struct TypeName<LuaFunction> {
  static std::string Get(const LuaApiRegistry&) { return "function?"; }
};
template <class R, class... A>
struct TypeName<std::function<R(A...)>> {
  static std::string Get(const LuaApiRegistry& registry) {
    std::string text = "fun(";
    int n = 0;
    const auto add = [&](std::string type) {
      ++n;
      text += (n > 1 ? ", p" : "p") + std::to_string(n) + ": " + type;
    };
    (add(TypeTextOf<A>(registry)), ...);
    (void)add;
    text += ")";
    if constexpr (!std::is_void_v<R>) text += ": " + TypeTextOf<R>(registry);
    return NilableText(std::move(text));
  }
};

// The Lua results of a C++ result type: none, one, or one per element of a tuple or pair.
template <class R>
struct ResultTexts {
  static void Add(std::vector<LuaTypeText>& out) {
    if constexpr (!std::is_void_v<R>) out.push_back(&TypeTextOf<R>);
  }
};
template <class... Ts>
struct ResultTexts<std::tuple<Ts...>> {
  static void Add(std::vector<LuaTypeText>& out) { (out.push_back(&TypeTextOf<Ts>), ...); }
};
template <class A, class B>
struct ResultTexts<std::pair<A, B>> {
  static void Add(std::vector<LuaTypeText>& out) {
    out.push_back(&TypeTextOf<A>);
    out.push_back(&TypeTextOf<B>);
  }
};

template <class... A>
void AddParamTexts(LuaApiSignature& signature, size_t skip, std::tuple<A...>*) {
  size_t i = 0;
  const auto add = [&](bool readsState, LuaTypeText text) {
    if (i++ < skip) return;
    if (readsState) {
      signature.varargs = true;
    } else {
      signature.params.push_back(text);
    }
  };
  (add(std::is_same_v<A, lua_State*>, &TypeTextOf<A>), ...);
  (void)add;
}

// The Lua signature of a callable; `skip` leading parameters (a method's object) are not Lua arguments.
template <class F>
LuaApiSignature SignatureOf(size_t skip) {
  using S = Signature<F>;
  LuaApiSignature signature;
  AddParamTexts(signature, skip, static_cast<typename S::Params*>(nullptr));
  ResultTexts<std::remove_cvref_t<typename S::Result>>::Add(signature.results);
  return signature;
}

template <class F>
LuaTypeText ResultTextOf() {
  return &TypeTextOf<typename Signature<F>::Result>;
}

// Reads one parameter: `Holder` keeps the converted value alive during the call and
// Pass hands it to the C++ function in the form the parameter asks for.
template <class P>
struct ArgReader {
  using D = std::remove_cvref_t<P>;
  static constexpr bool kObject = BoundObject<D>;
  static_assert(kObject || !std::is_lvalue_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>,
                "non-const reference parameter: return out-values in a std::tuple instead");
  static_assert(!(kObject && std::is_rvalue_reference_v<P>), "a bound object cannot be moved out of Lua");
  using Holder = std::conditional_t<kObject, std::shared_ptr<D>, D>;
  static constexpr int kSlots = 1;

  static Holder Read(lua_State* L, int index) {
    if constexpr (kObject) {
      return CheckObject<D>(L, index);
    } else {
      return LuaType<D>::Check(L, index);
    }
  }
  static decltype(auto) Pass(Holder& held) {
    if constexpr (kObject) {
      return (*held);
    } else if constexpr (std::is_lvalue_reference_v<P>) {
      return (held);
    } else {
      return std::move(held);
    }
  }
};

template <>
struct ArgReader<lua_State*> {
  using Holder = lua_State*;
  static constexpr int kSlots = 0;
  static lua_State* Read(lua_State* L, int) { return L; }
  static lua_State* Pass(lua_State* held) { return held; }
};

// Stack index of each parameter; lua_State* parameters take no slot.
template <class... A>
constexpr std::array<int, sizeof...(A)> ArgIndices() {
  constexpr int slots[] = {ArgReader<A>::kSlots..., 0};
  std::array<int, sizeof...(A)> indices{};
  int next = 1;
  for (size_t i = 0; i < sizeof...(A); ++i) {
    indices[i] = next;
    next += slots[i];
  }
  return indices;
}

template <class R, class F, class... A, size_t... I>
int InvokeFromLua(lua_State* L, F& function, std::tuple<A...>*, std::index_sequence<I...>) {
  static constexpr std::array<int, sizeof...(A)> indices = ArgIndices<A...>();
  // Braced initialisation reads the arguments left to right.
  std::tuple<typename ArgReader<A>::Holder...> held{ArgReader<A>::Read(L, indices[I])...};
  (void)held;
  (void)indices;
  if constexpr (std::is_void_v<R>) {
    std::invoke(function, ArgReader<A>::Pass(std::get<I>(held))...);
    return 0;
  } else {
    static_assert(!(std::is_reference_v<R> && BoundObject<std::remove_cvref_t<R>>),
                  "return a std::shared_ptr to hand a bound object to Lua");
    return ::QuonLua::Push(L, std::invoke(function, ArgReader<A>::Pass(std::get<I>(held))...));
  }
}

// "at most n arguments expected, got m" at the argument at `index`, one too many (for a
// method, the object is not counted).
[[noreturn]] void ThrowTooManyArguments(CallKind kind, int slots, int given, int index);

template <class F>
class FunctionCallable final : public Callable {
 public:
  FunctionCallable(std::string name, CallKind kind, F function)
      : Callable(std::move(name), kind), function_(std::move(function)) {}

  int Call(lua_State* L) override {
    using S = Signature<F>;
    CheckArgumentCount(L, static_cast<typename S::Params*>(nullptr));
    return InvokeFromLua<typename S::Result>(L, function_, static_cast<typename S::Params*>(nullptr),
                                             std::make_index_sequence<std::tuple_size_v<typename S::Params>>());
  }

 private:
  // More arguments than parameters is a wrong call too (trailing nils aside, which read
  // as absent); a function that reads the state itself takes any number.
  template <class... A>
  void CheckArgumentCount(lua_State* L, std::tuple<A...>*) const {
    if constexpr (!(std::is_same_v<A, lua_State*> || ...)) {
      constexpr int slots = (0 + ... + ArgReader<A>::kSlots);
      const int given = lua_gettop(L);
      for (int i = slots + 1; i <= given; ++i) {
        if (!lua_isnil(L, i)) ThrowTooManyArguments(kind(), slots, given, i);
      }
    }
  }

  F function_;
};

template <class F>
void PushFunction(lua_State* L, std::string name, CallKind kind, F function, std::vector<std::string> paramNames = {}) {
  auto callable = std::make_unique<FunctionCallable<F>>(std::move(name), kind, std::move(function));
  callable->SetParamNames(std::move(paramNames));
  PushCallable(L, std::move(callable));
}

// The declared parameter names, for the function's argument errors (empty where its
// declared forms disagree).
std::vector<std::string> ParamNames(const LuaDoc& doc);

// A member function pointer as a callable taking the object first; other callables
// (whose first parameter already is the object) pass through.
template <class T, class M>
struct MemberCall;
#define QUON_LUA_MEMBER_CALL(QUALIFIERS)                                                             \
  template <class T, class R, class C, class... A>                                                   \
  struct MemberCall<T, R (C::*)(A...) QUALIFIERS> {                                                  \
    static_assert(std::is_base_of_v<C, T>, "member of another class");                               \
    static auto Make(R (C::*member)(A...) QUALIFIERS) {                                              \
      return [member](T& self, A... args) -> R { return (self.*member)(std::forward<A>(args)...); }; \
    }                                                                                                \
  };
QUON_LUA_MEMBER_CALL()
QUON_LUA_MEMBER_CALL(const)
QUON_LUA_MEMBER_CALL(noexcept)
QUON_LUA_MEMBER_CALL(const noexcept)
#undef QUON_LUA_MEMBER_CALL

template <class T, class F>
auto AsMethod(F function) {
  if constexpr (std::is_member_function_pointer_v<F>) {
    return MemberCall<T, F>::Make(function);
  } else {
    using Params = typename Signature<F>::Params;
    static_assert(std::tuple_size_v<Params> > 0 &&
                      std::is_same_v<std::remove_cvref_t<std::tuple_element_t<0, Params>>, T> &&
                      std::is_lvalue_reference_v<std::tuple_element_t<0, Params>>,
                  "a method's first parameter is the object, T& or const T&");
    return function;
  }
}

template <class T, class M, class C>
auto FieldGetter(M C::*field) {
  return [field](const T& self) -> std::remove_cv_t<M> { return self.*field; };
}
template <class T, class M, class C>
auto FieldSetter(M C::*field) {
  return [field](T& self, std::remove_cv_t<M> value) { self.*field = std::move(value); };
}

// Non-template parts (LuaBind.cpp). Each leaves the stack as it found it.
lua_State* RequireState(LuaEnv& env);
// Creates the tables along `path` (existing tables are reused) and pushes the last one.
void PushNamespace(lua_State* L, std::string_view path);
// Pops the value on top into `path`[name], raw.
void SetInNamespace(lua_State* L, std::string_view path, std::string_view name);
// Pops the getter (and the setter when `hasSetter`; pushed after the getter) of a
// property of the table at `path`.
void AddStaticProperty(lua_State* L, std::string_view path, std::string_view name, bool hasSetter);
// Creates the metatable of a bound class unless it exists.
void RegisterClass(lua_State* L, const void* key, std::string_view path, lua_CFunction collect);
// Pops the closure on top into the class's methods, getters or setters.
enum class MemberTable { Methods, Getters, Setters };
void AddMember(lua_State* L, const void* key, MemberTable table, std::string_view name);

template <class T>
int CollectObject(lua_State* L) {
  // Checked: a script can call __gc directly with any value.
  if (IsObjectOf(L, 1, &ClassKey<T>::key)) static_cast<std::shared_ptr<T>*>(lua_touserdata(L, 1))->reset();
  return 0;
}

}  // namespace detail

// Pushes a C++ callable as a Lua function; `name` appears in its error messages.
template <class F>
void PushFunction(lua_State* L, std::string name, F function) {
  detail::PushFunction(L, std::move(name), detail::CallKind::Function, std::move(function));
}

// A C++ function passed to Lua becomes a Lua function; a Lua function passed to C++
// becomes a callback (see MakeCallback). Empty is nil both ways.
template <class R, class... A>
struct LuaType<std::function<R(A...)>> {
  static std::function<R(A...)> Check(lua_State* L, int index) {
    return MakeCallback<R(A...)>(LuaType<LuaFunction>::Check(L, index));
  }
  static int Push(lua_State* L, std::function<R(A...)> function) {
    if (!function) {
      lua_pushnil(L);
    } else {
      PushFunction(L, "function", std::move(function));
    }
    return 1;
  }
};

// A Lua function taken as a LuaFunction whose calls have the shape `Sig`: bound code
// calls it as any LuaFunction; the Lua definitions show it as a function type.
template <class Sig>
class LuaCallback : public LuaFunction {
 public:
  LuaCallback() = default;
  // Implicit: what LuaType<LuaFunction> checked becomes one.
  LuaCallback(LuaFunction function) : LuaFunction(std::move(function)) {}
};
template <class Sig>
struct LuaType<LuaCallback<Sig>> {
  static LuaCallback<Sig> Check(lua_State* L, int index) { return LuaType<LuaFunction>::Check(L, index); }
  static int Push(lua_State* L, const LuaCallback<Sig>& value) { return LuaType<LuaFunction>::Push(L, value); }
};
namespace detail {
template <class R, class... A>
struct TypeName<LuaCallback<R(A...)>> : TypeName<std::function<R(A...)>> {};
}  // namespace detail

// A table of functions, properties and constants at a dotted path of globals, e.g.
// "QuonCore.Network.ServerAddress". Tables along the path are created or reused.
class LuaStaticClass {
 public:
  // `text`: what the table is for (empty keeps what an earlier binding of it said).
  LuaStaticClass(LuaEnv& env, std::string_view path, std::string_view text = {});

  // `function` may be any callable with a supported signature.
  template <class F>
  LuaStaticClass& Function(std::string_view name, F function, LuaDoc doc = {}) {
    std::vector<std::string> names = detail::ParamNames(doc);
    api_.AddFunction(path_, name, false, detail::SignatureOf<F>(0), std::move(doc));
    detail::PushFunction(L_, Qualified(name), detail::CallKind::Function, std::move(function), std::move(names));
    detail::SetInNamespace(L_, path_, name);
    return *this;
  }

  // Read by `getter()`; assigning it raises a Lua error.
  template <class G>
  LuaStaticClass& Property(std::string_view name, G getter, LuaDoc doc = {}) {
    detail::PushFunction(L_, Qualified(name), detail::CallKind::Getter, std::move(getter));
    detail::AddStaticProperty(L_, path_, name, false);
    api_.AddField(path_, {std::string(name), detail::ResultTextOf<G>(), false, false, false, std::move(doc)});
    return *this;
  }
  // Read by `getter()`, written by `setter(value)`.
  template <class G, class S>
  LuaStaticClass& Property(std::string_view name, G getter, S setter, LuaDoc doc = {}) {
    detail::PushFunction(L_, Qualified(name), detail::CallKind::Getter, std::move(getter));
    detail::PushFunction(L_, Qualified(name), detail::CallKind::Setter, std::move(setter));
    detail::AddStaticProperty(L_, path_, name, true);
    api_.AddField(path_, {std::string(name), detail::ResultTextOf<G>(), true, false, false, std::move(doc)});
    return *this;
  }

  template <class V>
  LuaStaticClass& Constant(std::string_view name, const V& value, LuaDoc doc = {}) {
    detail::EnsureStack(L_, 2);
    ::QuonLua::Push(L_, value);
    detail::SetInNamespace(L_, path_, name);
    api_.AddField(path_, {std::string(name), &detail::TypeTextOf<V>, false, true, false, std::move(doc)});
    return *this;
  }

  const std::string& path() const { return path_; }
  LuaApiRegistry& api() const { return api_; }
  lua_State* state() const { return L_; }

 private:
  std::string Qualified(std::string_view name) const { return path_ + "." + std::string(name); }
  lua_State* L_;
  std::string path_;
  LuaApiRegistry& api_;
};

// A class whose objects live in Lua as userdata owning a std::shared_ptr<T>: Lua's
// garbage collector drops its share, C++ holders keep the object alive. Objects have
// methods (`obj:Name(...)`) and properties (`obj.name`, `obj.name = v`); reading an
// unknown key gives nil, writing one raises an error. Static members (New, functions)
// live in the class table at `path`.
template <class T>
class LuaClass {
 public:
  // `text`: what the class is (empty keeps what an earlier binding of it said).
  LuaClass(LuaEnv& env, std::string_view path, std::string_view text = {}) : table_(env, path, text), L_(env.state()) {
    const void* key = &detail::ClassKey<T>::key;
    detail::RegisterClass(L_, key, path, &detail::CollectObject<T>);
    // The first binding of a class names it, as its metatable does.
    if (table_.api().NameOf(key).empty()) table_.api().NameType(key, path);
    table_.api().MarkClass(path);
  }

  // Declares that the objects also have every member of the bound class B (which T
  // derives from in C++): the definitions write `---@class T : B` and leave B's members
  // out of T. The members themselves are bound on T as on B (see LuaImage.cpp).
  template <class B>
  LuaClass& Extends() {
    static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "Extends<B>: T must derive from B");
    table_.api().SetBase(table_.path(), &detail::ClassKey<B>::key);
    return *this;
  }

  // `New(args...)` makes a std::make_shared<T>(args...); never nil.
  template <class... Args>
  LuaClass& Constructor(LuaDoc doc = {}) {
    doc.notNil = true;
    table_.Function(
        "New", [](Args... args) { return std::make_shared<T>(std::forward<Args>(args)...); }, std::move(doc));
    return *this;
  }

  // A member function pointer, or a callable whose first parameter is T& / const T&.
  template <class F>
  LuaClass& Method(std::string_view name, F method, LuaDoc doc = {}) {
    auto callable = detail::AsMethod<T>(std::move(method));
    std::vector<std::string> names = detail::ParamNames(doc);
    table_.api().AddFunction(table_.path(), name, true, detail::SignatureOf<decltype(callable)>(1), std::move(doc));
    detail::PushFunction(L_, Qualified(name), detail::CallKind::Method, std::move(callable), std::move(names));
    detail::AddMember(L_, &detail::ClassKey<T>::key, detail::MemberTable::Methods, name);
    return *this;
  }

  // A data member (writable unless const), or a getter: a const member function or a
  // callable taking const T&. Without a setter the property is read-only.
  template <class G>
  LuaClass& Property(std::string_view name, G getter, LuaDoc doc = {}) {
    if constexpr (std::is_member_object_pointer_v<G>) {
      AddGetter(name, detail::FieldGetter<T>(getter), std::move(doc));
      if constexpr (!std::is_const_v<std::remove_reference_t<decltype(std::declval<T&>().*getter)>>) {
        AddSetter(name, detail::FieldSetter<T>(getter));
      }
    } else {
      AddGetter(name, detail::AsMethod<T>(std::move(getter)), std::move(doc));
    }
    return *this;
  }
  // `setter`: a member function taking the value, or a callable (T&, value).
  template <class G, class S>
  LuaClass& Property(std::string_view name, G getter, S setter, LuaDoc doc = {}) {
    AddGetter(name, detail::AsMethod<T>(std::move(getter)), std::move(doc));
    AddSetter(name, detail::AsMethod<T>(std::move(setter)));
    return *this;
  }

  // A function of the class table (no object).
  template <class F>
  LuaClass& Function(std::string_view name, F function, LuaDoc doc = {}) {
    table_.Function(name, std::move(function), std::move(doc));
    return *this;
  }

 private:
  std::string Qualified(std::string_view name) const { return table_.path() + "." + std::string(name); }
  template <class F>
  void AddGetter(std::string_view name, F getter, LuaDoc doc) {
    detail::PushFunction(L_, Qualified(name), detail::CallKind::Getter, std::move(getter));
    detail::AddMember(L_, &detail::ClassKey<T>::key, detail::MemberTable::Getters, name);
    table_.api().AddField(table_.path(),
                          {std::string(name), detail::ResultTextOf<F>(), false, false, true, std::move(doc)});
  }
  template <class F>
  void AddSetter(std::string_view name, F setter) {
    detail::PushFunction(L_, Qualified(name), detail::CallKind::Setter, std::move(setter));
    detail::AddMember(L_, &detail::ClassKey<T>::key, detail::MemberTable::Setters, name);
    table_.api().AddField(table_.path(), {std::string(name), nullptr, true, false, true, {}});
  }

  LuaStaticClass table_;
  lua_State* L_;
};

// An enumeration as a table of its integer values at a dotted path.
template <class E>
class LuaEnum {
  static_assert(std::is_enum_v<E>);

 public:
  // `text`: what the values stand for.
  LuaEnum(LuaEnv& env, std::string_view path, std::string_view text = {}) : table_(env, path, text) {
    table_.api().MarkEnum(path);
    table_.api().NameType(&detail::ClassKey<E>::key, path);
  }
  // `text`: what this value means.
  LuaEnum& Value(std::string_view name, E value, std::string_view text = {}) {
    const auto number = static_cast<std::underlying_type_t<E>>(value);
    detail::EnsureStack(table_.state(), 2);
    ::QuonLua::Push(table_.state(), number);
    detail::SetInNamespace(table_.state(), table_.path(), name);
    table_.api().AddEnumValue(table_.path(), name, static_cast<int64_t>(number), text);
    return *this;
  }

 private:
  LuaStaticClass table_;
};

}  // namespace QuonLua
