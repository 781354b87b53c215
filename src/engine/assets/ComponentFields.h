/*
 * Builds the field descriptions that component types are registered with. Each typed helper wraps
 * a pointer to member in a small reader function and hands it to Custom, which pairs it with the
 * name, kind, default text and meaning. When a reader runs it gets the component, the stored value
 * and the instance's references, and assigns the member. The default text is description only:
 * fallbacks come from what the component holds at that moment, so its initial values should agree
 * with that text.
 */
#pragma once
// Helpers for declaring the fields of a component type at its registration
// (ComponentTypes::Register with fields): each names the field, its kind, its default
// and its meaning, and reads it into the component. A value of another kind keeps the
// current value.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ObjectTemplate.h"

namespace Engine::ComponentFields {

template <typename T>
using Field = ComponentTypes::Field<T>;
template <typename T>
using Fields = std::vector<Field<T>>;
// Takes the component to fill, the stored value, and the references of the instance being built,
// which only Ref uses among the helpers here.
template <typename T>
using Reader = std::function<void(T&, const SerializedValue&, const InstanceRefs&)>;

// The base of the other helpers, and the one to call directly when a field needs its own
// conversion or sets more than one member.
template <typename T>
Field<T> Custom(const char* name, FieldKind kind, const char* def, const char* meaning, Reader<T> read) {
  return {{name, kind, def, meaning}, std::move(read)};
}
// T is the registered component and C the class that declares the member. They are separate
// because a pointer to an inherited member has the base class's type, so C is deduced while T is
// given by the caller.
template <typename T, typename C>
Field<T> Bool(const char* name, bool C::*m, const char* def, const char* meaning) {
  return Custom<T>(name, FieldKind::Bool, def, meaning,
                   [m](T& t, const SerializedValue& v, const InstanceRefs&) { t.*m = v.AsBool(t.*m); });
}
template <typename T, typename C>
Field<T> Float(const char* name, float C::*m, const char* def, const char* meaning) {
  // The lambda holds only the pointer to member, not a component, so one reader serves every
  // instance of T.
  return Custom<T>(name, FieldKind::Float, def, meaning, [m](T& t, const SerializedValue& v, const InstanceRefs&) {
    t.*m = static_cast<float>(v.AsFloat(t.*m));
  });
}
// Registers the same kind as Float and differs only in reading through AsFiniteFloat.
template <typename T, typename C>
Field<T> FiniteFloat(const char* name, float C::*m, const char* def, const char* meaning) {
  return Custom<T>(name, FieldKind::Float, def, meaning,
                   [m](T& t, const SerializedValue& v, const InstanceRefs&) { t.*m = v.AsFiniteFloat(t.*m); });
}
template <typename T, typename C, typename I>
Field<T> Int(const char* name, I C::*m, const char* def, const char* meaning) {
  return Custom<T>(name, FieldKind::Int, def, meaning,
                   [m](T& t, const SerializedValue& v, const InstanceRefs&) { t.*m = static_cast<I>(v.AsInt(t.*m)); });
}
// An integer enumeration; a value that is not a number keeps the current one.
template <typename T, typename C, typename E>
Field<T> EnumField(const char* name, E C::*m, const char* def, const char* meaning) {
  return Custom<T>(name, FieldKind::Enum, def, meaning, [m](T& t, const SerializedValue& v, const InstanceRefs&) {
    // The test stands in for the fallback argument used elsewhere. A number is cast without
    // comparing it to the enumerators, so code that switches on the member should allow for other
    // values.
    if (v.IsNumber()) t.*m = static_cast<E>(static_cast<int32_t>(v.AsInt()));
  });
}
template <typename T, typename C>
Field<T> String(const char* name, std::string C::*m, const char* def, const char* meaning) {
  return Custom<T>(name, FieldKind::String, def, meaning,
                   [m](T& t, const SerializedValue& v, const InstanceRefs&) { t.*m = v.AsString(t.*m); });
}
template <typename T, typename C>
Field<T> Vec2(const char* name, Vector2 C::*m, const char* def, const char* meaning) {
  return Custom<T>(name, FieldKind::Vector2, def, meaning,
                   [m](T& t, const SerializedValue& v, const InstanceRefs&) { t.*m = v.AsVector2(t.*m); });
}
template <typename T, typename C>
Field<T> Vec3(const char* name, Vector3 C::*m, const char* def, const char* meaning) {
  return Custom<T>(name, FieldKind::Vector3, def, meaning,
                   [m](T& t, const SerializedValue& v, const InstanceRefs&) { t.*m = v.AsVector3(t.*m); });
}
// A weak component reference resolved in the instance.
template <typename T, typename C, typename P>
Field<T> Ref(const char* name, std::weak_ptr<P> C::*m, const char* meaning) {
  // There is no fallback here: the member is replaced by whatever ResolveWeak returns. Being weak,
  // it does not keep the referenced component alive.
  return Custom<T>(name, FieldKind::ComponentRef, "", meaning,
                   [m](T& t, const SerializedValue& v, const InstanceRefs& refs) { t.*m = refs.ResolveWeak<P>(v); });
}

// Puts the fields of a before those of b, for instance shared base fields before a type's own.
// Names are not compared, so a field present in both lists appears twice.
template <typename T>
Fields<T> Join(Fields<T> a, const Fields<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace Engine::ComponentFields
