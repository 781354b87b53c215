#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace QuonPlugin {

enum class RefType { Global, Local };

// Java-like heap behind the JNI-access entry points. An object lives while it has a
// global or local reference or sits in a live array. Handles are never reused, so a
// stale handle is simply unknown. All members are thread-safe.
class ObjectTable {
 public:
  static ObjectTable& Instance();

  intptr_t NewString(std::string utf8, RefType ref);
  // Elements start as 0 (Java null). A negative length gives 0.
  intptr_t NewObjectArray(int32_t length, RefType ref);
  // Convenience for the event pump: an array of strings, null entries staying 0.
  intptr_t NewStringArray(const std::vector<std::optional<std::string>>& items, RefType ref);
  void SetArrayElement(intptr_t array, int32_t index, intptr_t value);

  // A private copy of the characters, valid until ReleaseChars; nullptr when the
  // handle is not a live string.
  const char* AcquireChars(intptr_t str);
  void ReleaseChars(intptr_t str, const char* chars);

  int32_t ArrayLength(intptr_t array) const;
  // The element with a new global reference; 0 for null, out of range or not an array.
  intptr_t ArrayElement(intptr_t array, int32_t index);

  // Adds a reference to a live object; false when the handle is unknown.
  bool AddRef(intptr_t obj, RefType ref);
  // Drops one reference of that type; ignored when there is none.
  void DeleteRef(intptr_t obj, RefType ref);

  // Observations for tests.
  int64_t LiveCount() const;
  int64_t RefCount(intptr_t obj, RefType ref) const;  // -1 when unknown
  int64_t PinnedChars() const;
  int64_t CharsRequests() const;
  int64_t ElementRequests() const;

  // Forgets every object, frees every pinned buffer and zeroes the counters.
  void Clear();

 private:
  enum class Kind { String, ObjectArray };
  struct Object {
    Kind kind;
    std::string text;
    std::vector<intptr_t> elements;
    int64_t globalRefs = 0;
    int64_t localRefs = 0;
    int64_t containers = 0;  // live array slots holding it
  };
  struct Pinned {
    intptr_t owner;
    std::unique_ptr<char[]> chars;
  };

  intptr_t AddLocked(Object object);
  void CollectLocked(intptr_t obj);
  void DetachLocked(intptr_t element);

  mutable std::mutex mutex_;
  std::unordered_map<intptr_t, Object> objects_;
  std::unordered_map<const char*, Pinned> pinned_;
  intptr_t nextHandle_ = 0x10000;
  int64_t charsRequests_ = 0;
  int64_t elementRequests_ = 0;
};

}  // namespace QuonPlugin
