/*
 * Stores objects in a map from handle to object and decides their lifetime by three counts: global
 * references, local references and containers, meaning the array slots and fields that hold them.
 * Public methods other than Instance() take the one mutex and then work through the Locked
 * helpers, which expect it to be held already; the mutex is not recursive, so a helper must not
 * call back into a public method. Losing a reference or a container leads to CollectLocked, which
 * erases an object once its counts are all zero. Pinned buffers are separate copies with their own
 * maps and outlive the object they came from.
 */
#include "ObjectTable.h"

#include <cstring>

namespace QuonPlugin {
namespace {
// Spacing handles like aligned addresses makes off-by-one arithmetic on them miss.
constexpr intptr_t kHandleStride = 16;
}  // namespace

ObjectTable& ObjectTable::Instance() {
  // Never destroyed: the delivery thread may still use it while statics go away at exit.
  static auto* table = new ObjectTable;
  return *table;
}

// Handles only grow, by 16 a time from 0x10000, so 0 stays free to mean null. The insertion may
// rehash objects_, so iterators obtained before this call must not be used after it.
intptr_t ObjectTable::AddLocked(Object object) {
  const intptr_t handle = nextHandle_;
  nextHandle_ += kHandleStride;
  objects_.emplace(handle, std::move(object));
  return handle;
}

intptr_t ObjectTable::NewString(std::string utf8, RefType ref) {
  // The braces fill kind, text and elements, the first three members in declaration order; the
  // rest keep their defaults. Reordering Object would break these initialisers.
  Object object{Kind::String, std::move(utf8), {}};
  (ref == RefType::Global ? object.globalRefs : object.localRefs) = 1;
  std::lock_guard lock(mutex_);
  return AddLocked(std::move(object));
}

intptr_t ObjectTable::NewObjectArray(int32_t length, RefType ref) {
  // Has to come before the cast to size_t, which would turn -1 into a huge element count.
  if (length < 0) return 0;
  Object object{Kind::ObjectArray, {}, std::vector<intptr_t>(static_cast<size_t>(length), 0)};
  (ref == RefType::Global ? object.globalRefs : object.localRefs) = 1;
  std::lock_guard lock(mutex_);
  return AddLocked(std::move(object));
}

// Strings get no reference of their own, only the array's hold, so they go when the array does. In
// a fresh table {"a", none, "b"} stores the strings at 0x10000 and 0x10010 and returns the array
// as 0x10020, with elements 0x10000, 0, 0x10010.
intptr_t ObjectTable::NewStringArray(const std::vector<std::optional<std::string>>& items, RefType ref) {
  Object array{Kind::ObjectArray, {}, {}};
  (ref == RefType::Global ? array.globalRefs : array.localRefs) = 1;
  // Held for the whole build, so no other thread sees the strings before the array that holds them
  // exists.
  std::lock_guard lock(mutex_);
  for (const auto& item : items) {
    if (!item) {
      array.elements.push_back(0);
      continue;
    }
    Object element{Kind::String, *item, {}};
    element.containers = 1;
    array.elements.push_back(AddLocked(std::move(element)));
  }
  return AddLocked(std::move(array));
}

void ObjectTable::SetArrayElement(intptr_t array, int32_t index, intptr_t value) {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(array);
  if (it == objects_.end() || it->second.kind != Kind::ObjectArray) return;
  if (index < 0 || static_cast<size_t>(index) >= it->second.elements.size()) return;
  if (value != 0) {
    auto target = objects_.find(value);
    if (target == objects_.end()) return;
    // The new value is counted before the old one is detached. If both are the same object held
    // only by this slot, the count goes 1, 2, 1; the other order would reach 0 and collect it.
    ++target->second.containers;
  }
  intptr_t& slot = it->second.elements[static_cast<size_t>(index)];
  const intptr_t previous = slot;
  slot = value;
  if (previous != 0) DetachLocked(previous);
}

const char* ObjectTable::AcquireChars(intptr_t str) {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(str);
  if (it == objects_.end() || it->second.kind != Kind::String) return nullptr;
  const std::string& text = it->second.text;
  // Each call makes a separate copy, so pointers from two calls on one string differ and each
  // needs its own ReleaseChars. The extra byte is for the terminator, also present for an empty
  // string.
  auto chars = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(chars.get(), text.data(), text.size());
  chars[text.size()] = '\0';
  const char* result = chars.get();
  // Moving the unique_ptr does not move the buffer, so result stays valid both as the key and for
  // the caller.
  pinned_.emplace(result, Pinned{str, std::move(chars)});
  ++charsRequests_;
  return result;
}

void ObjectTable::ReleaseChars(intptr_t str, const char* chars) {
  if (!chars) return;
  std::lock_guard lock(mutex_);
  auto it = pinned_.find(chars);
  // The string itself is not looked up, so a buffer can be released after its string was
  // collected. A pointer that is unknown or belongs to another handle is ignored.
  if (it != pinned_.end() && it->second.owner == str) pinned_.erase(it);
}

int32_t ObjectTable::ArrayLength(intptr_t array) const {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(array);
  if (it == objects_.end()) return 0;
  if (it->second.kind == Kind::PrimitiveArray) {
    // The divisor is not zero because NewPrimitiveArray refuses unknown kinds. An 'I' array of 3
    // holds 12 bytes, and 12 / 4 gives 3.
    return static_cast<int32_t>(it->second.bytes.size() / PrimitiveSize(it->second.elementType));
  }
  if (it->second.kind != Kind::ObjectArray) return 0;
  return static_cast<int32_t>(it->second.elements.size());
}

intptr_t ObjectTable::ArrayElement(intptr_t array, int32_t index) {
  std::lock_guard lock(mutex_);
  // Counted before the checks, so failed requests are included, unlike charsRequests_, which
  // counts successful ones.
  ++elementRequests_;
  auto it = objects_.find(array);
  if (it == objects_.end() || it->second.kind != Kind::ObjectArray) return 0;
  if (index < 0 || static_cast<size_t>(index) >= it->second.elements.size()) return 0;
  const intptr_t element = it->second.elements[static_cast<size_t>(index)];
  // at() relies on the array's container count keeping the element in objects_. The reference is
  // added under the same lock, so the element cannot vanish before the caller gets it.
  if (element != 0) ++objects_.at(element).globalRefs;
  return element;
}

bool ObjectTable::AddRef(intptr_t obj, RefType ref) {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(obj);
  if (it == objects_.end()) return false;
  ++(ref == RefType::Global ? it->second.globalRefs : it->second.localRefs);
  return true;
}

void ObjectTable::DeleteRef(intptr_t obj, RefType ref) {
  if (obj == 0) return;
  std::lock_guard lock(mutex_);
  auto it = objects_.find(obj);
  if (it == objects_.end()) return;
  int64_t& count = ref == RefType::Global ? it->second.globalRefs : it->second.localRefs;
  // Keeps the counts from going negative: dropping a local reference from an object that has only
  // global ones changes nothing.
  if (count == 0) return;
  --count;
  CollectLocked(obj);
}

// NewPrimitiveArray also uses the 0 as its test for a valid kind, so a new kind must be added here
// first.
size_t PrimitiveSize(char type) {
  switch (type) {
    case 'Z':
    case 'B': return 1;
    case 'C':
    case 'S': return 2;
    case 'I':
    case 'F': return 4;
    case 'J':
    case 'D': return 8;
    default: return 0;
  }
}

intptr_t ObjectTable::DefineClass(const std::string& name, const FieldDecls& fields, const FieldDecls& staticFields) {
  std::lock_guard lock(mutex_);
  if (auto it = classes_.find(name); it != classes_.end()) return it->second;
  Object clazz{Kind::Class, name, {}};
  clazz.containers = 1;  // pinned: classes are never collected
  // Instance fields are kept as a template of names and types for NewInstance to copy, while
  // static fields get their values here, in the class's own map. That lets FindFieldLocked search
  // `fields` for both. A name listed twice keeps its last type.
  for (const auto& [field, type] : fields) clazz.declared[field] = type;
  for (const auto& [field, type] : staticFields) clazz.fields[field] = Field{type, {}};
  const intptr_t handle = AddLocked(std::move(clazz));
  classes_[name] = handle;
  return handle;
}

intptr_t ObjectTable::FindClass(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = classes_.find(name);
  return it == classes_.end() ? 0 : it->second;
}

intptr_t ObjectTable::NewInstance(intptr_t clazz, RefType ref) {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(clazz);
  if (it == objects_.end() || it->second.kind != Kind::Class) return 0;
  Object instance{Kind::Instance, {}, {}};
  instance.clazz = clazz;
  // Each instance gets its own zeroed copy of the declared fields. The class needs no count for
  // this, since its pin keeps it alive.
  for (const auto& [field, type] : it->second.declared) instance.fields[field] = Field{type, {}};
  (ref == RefType::Global ? instance.globalRefs : instance.localRefs) = 1;
  return AddLocked(std::move(instance));
}

// The returned pointer goes into the object's own map, so it may be used only while the lock is
// held and before anything that could collect the holder.
ObjectTable::Field* ObjectTable::FindFieldLocked(intptr_t holder, bool isStatic, const char* name,
                                                 const std::string& type) {
  auto it = objects_.find(holder);
  const Kind wanted = isStatic ? Kind::Class : Kind::Instance;
  if (!name || it == objects_.end() || it->second.kind != wanted) {
    ++fieldErrors_;
    return nullptr;
  }
  auto field = it->second.fields.find(name);
  if (field == it->second.fields.end() || field->second.type != type) {
    ++fieldErrors_;
    return nullptr;
  }
  return &field->second;
}

bool ObjectTable::GetField(intptr_t holder, bool isStatic, const char* name, const std::string& type, FieldValue& out) {
  std::lock_guard lock(mutex_);
  // Cleared before the lookup so that a failed read leaves zeros rather than the caller's old
  // data.
  out = {};
  Field* field = FindFieldLocked(holder, isStatic, name, type);
  if (!field) return false;
  out = field->value;
  if (out.obj != 0) {
    auto target = objects_.find(out.obj);
    if (target == objects_.end()) {
      out.obj = 0;
    } else {
      ++target->second.globalRefs;
    }
  }
  return true;
}

bool ObjectTable::SetField(intptr_t holder, bool isStatic, const char* name, const std::string& type,
                           const FieldValue& value) {
  std::lock_guard lock(mutex_);
  Field* field = FindFieldLocked(holder, isStatic, name, type);
  if (!field) return false;
  FieldValue stored = value;
  // 'L' and '[' begin the object and array signatures; only those fields hold a handle that has to
  // be counted.
  if (!type.empty() && (type[0] == 'L' || type[0] == '[')) {
    if (value.obj != 0) {
      auto target = objects_.find(value.obj);
      if (target == objects_.end()) {
        // An unknown handle is refused before the field is touched, so the old value and its hold
        // remain.
        ++fieldErrors_;
        return false;
      }
      ++target->second.containers;
    }
    const intptr_t previous = field->value.obj;
    field->value = stored;
    // Comes last because it may erase objects; the field pointer is not used afterwards. As in
    // SetArrayElement, the new value was counted first, so writing a field's current value back
    // does not collect it.
    if (previous != 0) DetachLocked(previous);
    return true;
  }
  field->value = stored;
  return true;
}

intptr_t ObjectTable::NewPrimitiveArray(char type, int32_t length, RefType ref) {
  const size_t size = PrimitiveSize(type);
  if (size == 0 || length < 0) return 0;
  Object array{Kind::PrimitiveArray, {}, {}};
  array.elementType = type;
  array.bytes.assign(size * static_cast<size_t>(length), 0);
  (ref == RefType::Global ? array.globalRefs : array.localRefs) = 1;
  std::lock_guard lock(mutex_);
  return AddLocked(std::move(array));
}

void* ObjectTable::AcquireElements(intptr_t array, char type) {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(array);
  // The kind must match exactly, not just in size: 'B' on a 'Z' array gives nullptr although both
  // use one byte.
  if (it == objects_.end() || it->second.kind != Kind::PrimitiveArray || it->second.elementType != type) return nullptr;
  const auto& bytes = it->second.bytes;
  // Never zero-sized, so every pinned copy has its own address.
  auto copy = std::make_unique<uint8_t[]>(bytes.size() + 1);
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  void* result = copy.get();
  pinnedArrays_.emplace(result, PinnedArray{array, std::move(copy), bytes.size()});
  return result;
}

void ObjectTable::ReleaseElements(intptr_t array, void* elements, int32_t mode) {
  if (!elements) return;
  std::lock_guard lock(mutex_);
  auto pinned = pinnedArrays_.find(elements);
  if (pinned == pinnedArrays_.end() || pinned->second.owner != array) return;
  // The whole buffer is copied back, not just changed elements, so with two copies of one array
  // pinned, the one released last overwrites the other's changes. If the array is already gone,
  // the copy is skipped.
  if (mode == 0 || mode == 1) {
    auto it = objects_.find(array);
    if (it != objects_.end() && it->second.bytes.size() == pinned->second.size && pinned->second.size > 0) {
      std::memcpy(it->second.bytes.data(), pinned->second.bytes.get(), pinned->second.size);
    }
  }
  // Any mode other than 1 frees the buffer. After a commit the same pointer stays valid and needs
  // a further release.
  if (mode != 1) pinnedArrays_.erase(pinned);
}

int64_t ObjectTable::FieldErrors() const {
  std::lock_guard lock(mutex_);
  return fieldErrors_;
}

int64_t ObjectTable::PinnedElements() const {
  std::lock_guard lock(mutex_);
  return static_cast<int64_t>(pinnedArrays_.size());
}

void ObjectTable::DetachLocked(intptr_t element) {
  auto it = objects_.find(element);
  if (it == objects_.end()) return;
  if (it->second.containers > 0) --it->second.containers;
  CollectLocked(element);
}

void ObjectTable::CollectLocked(intptr_t obj) {
  // Iterative, so a long chain of nested arrays cannot exhaust the stack.
  std::vector<intptr_t> work{obj};
  while (!work.empty()) {
    const intptr_t handle = work.back();
    work.pop_back();
    auto it = objects_.find(handle);
    if (it == objects_.end()) continue;
    const Object& object = it->second;
    if (object.globalRefs > 0 || object.localRefs > 0 || object.containers > 0) continue;
    // Child handles are taken out before the erase, which destroys the object and makes `object`
    // and `it` unusable.
    std::vector<intptr_t> elements = std::move(it->second.elements);
    for (const auto& [name, field] : it->second.fields) {
      if (field.value.obj != 0) elements.push_back(field.value.obj);
    }
    objects_.erase(it);
    for (intptr_t element : elements) {
      if (element == 0) continue;
      auto child = objects_.find(element);
      if (child == objects_.end()) continue;
      // One hold is dropped for each slot, so a child stored twice goes from 2 to 0 and is queued
      // twice. The first visit erases it and the second no longer finds it; a child still held
      // elsewhere is skipped by the count test.
      if (child->second.containers > 0) --child->second.containers;
      work.push_back(element);
    }
  }
}

int64_t ObjectTable::LiveCount() const {
  std::lock_guard lock(mutex_);
  // Each class has one entry in both maps, so the difference is the number of other objects.
  return static_cast<int64_t>(objects_.size() - classes_.size());
}

// Container holds are not included, so 0 can belong to a live object that only an array or field
// keeps, whereas -1 means the handle is unknown.
int64_t ObjectTable::RefCount(intptr_t obj, RefType ref) const {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(obj);
  if (it == objects_.end()) return -1;
  return ref == RefType::Global ? it->second.globalRefs : it->second.localRefs;
}

int64_t ObjectTable::PinnedChars() const {
  std::lock_guard lock(mutex_);
  return static_cast<int64_t>(pinned_.size());
}

int64_t ObjectTable::CharsRequests() const {
  std::lock_guard lock(mutex_);
  return charsRequests_;
}

int64_t ObjectTable::ElementRequests() const {
  std::lock_guard lock(mutex_);
  return elementRequests_;
}

// nextHandle_ is deliberately absent here: restarting it would let a handle from before the call
// name a new object. Class handles and pinned pointers obtained earlier stop being valid, so
// classes must be defined again.
void ObjectTable::Clear() {
  std::lock_guard lock(mutex_);
  objects_.clear();
  pinned_.clear();
  pinnedArrays_.clear();
  classes_.clear();
  charsRequests_ = 0;
  elementRequests_ = 0;
  fieldErrors_ = 0;
}

}  // namespace QuonPlugin
