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

intptr_t ObjectTable::AddLocked(Object object) {
  const intptr_t handle = nextHandle_;
  nextHandle_ += kHandleStride;
  objects_.emplace(handle, std::move(object));
  return handle;
}

intptr_t ObjectTable::NewString(std::string utf8, RefType ref) {
  Object object{Kind::String, std::move(utf8), {}};
  (ref == RefType::Global ? object.globalRefs : object.localRefs) = 1;
  std::lock_guard lock(mutex_);
  return AddLocked(std::move(object));
}

intptr_t ObjectTable::NewObjectArray(int32_t length, RefType ref) {
  if (length < 0) return 0;
  Object object{Kind::ObjectArray, {}, std::vector<intptr_t>(static_cast<size_t>(length), 0)};
  (ref == RefType::Global ? object.globalRefs : object.localRefs) = 1;
  std::lock_guard lock(mutex_);
  return AddLocked(std::move(object));
}

intptr_t ObjectTable::NewStringArray(const std::vector<std::optional<std::string>>& items, RefType ref) {
  Object array{Kind::ObjectArray, {}, {}};
  (ref == RefType::Global ? array.globalRefs : array.localRefs) = 1;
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
  auto chars = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(chars.get(), text.data(), text.size());
  chars[text.size()] = '\0';
  const char* result = chars.get();
  pinned_.emplace(result, Pinned{str, std::move(chars)});
  ++charsRequests_;
  return result;
}

void ObjectTable::ReleaseChars(intptr_t str, const char* chars) {
  if (!chars) return;
  std::lock_guard lock(mutex_);
  auto it = pinned_.find(chars);
  if (it != pinned_.end() && it->second.owner == str) pinned_.erase(it);
}

int32_t ObjectTable::ArrayLength(intptr_t array) const {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(array);
  if (it == objects_.end() || it->second.kind != Kind::ObjectArray) return 0;
  return static_cast<int32_t>(it->second.elements.size());
}

intptr_t ObjectTable::ArrayElement(intptr_t array, int32_t index) {
  std::lock_guard lock(mutex_);
  ++elementRequests_;
  auto it = objects_.find(array);
  if (it == objects_.end() || it->second.kind != Kind::ObjectArray) return 0;
  if (index < 0 || static_cast<size_t>(index) >= it->second.elements.size()) return 0;
  const intptr_t element = it->second.elements[static_cast<size_t>(index)];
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
  if (count == 0) return;
  --count;
  CollectLocked(obj);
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
    std::vector<intptr_t> elements = std::move(it->second.elements);
    objects_.erase(it);
    for (intptr_t element : elements) {
      if (element == 0) continue;
      auto child = objects_.find(element);
      if (child == objects_.end()) continue;
      if (child->second.containers > 0) --child->second.containers;
      work.push_back(element);
    }
  }
}

int64_t ObjectTable::LiveCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int64_t>(objects_.size());
}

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

void ObjectTable::Clear() {
  std::lock_guard lock(mutex_);
  objects_.clear();
  pinned_.clear();
  charsRequests_ = 0;
  elementRequests_ = 0;
}

}  // namespace QuonPlugin
