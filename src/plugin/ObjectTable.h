#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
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

  // Classes with typed fields, keyed by their slash-separated name. A class is never
  // collected and its handle needs no reference. Field types are JNI signatures ("I",
  // "Ljava/lang/String;"...). Defining an existing name returns its handle unchanged.
  using FieldDecls = std::vector<std::pair<std::string, std::string>>;
  intptr_t DefineClass(const std::string& name, const FieldDecls& fields, const FieldDecls& staticFields);
  intptr_t FindClass(const std::string& name) const;  // 0 when unknown
  // An instance with every field zero; 0 when `clazz` is not a class.
  intptr_t NewInstance(intptr_t clazz, RefType ref);

  // One field's value: integers (Z B C S I J) in i, F and D in d, objects in obj.
  struct FieldValue {
    int64_t i = 0;
    double d = 0;
    intptr_t obj = 0;
  };
  // `holder` is an instance, or a class for static fields. `type` is the field's
  // signature; a field that is missing, of another type, or read on the wrong kind of
  // holder counts as a field error and reads zero / writes nothing. An object read
  // comes with a new global reference; an object written is held by the field.
  bool GetField(intptr_t holder, bool isStatic, const char* name, const std::string& type, FieldValue& out);
  bool SetField(intptr_t holder, bool isStatic, const char* name, const std::string& type, const FieldValue& value);

  // Arrays of one primitive kind ('Z' bytes, 'B', 'C', 'S', 'I', 'J', 'F', 'D').
  intptr_t NewPrimitiveArray(char type, int32_t length, RefType ref);
  // A pinned copy of the elements, nullptr for another kind or a non-array.
  void* AcquireElements(intptr_t array, char type);
  // mode 0: copy back and free; 1 (commit): copy back and keep; 2 (abort): free.
  void ReleaseElements(intptr_t array, void* elements, int32_t mode);

  // Observations for tests. LiveCount leaves out the classes, which live for ever.
  int64_t FieldErrors() const;
  int64_t PinnedElements() const;
  int64_t LiveCount() const;
  int64_t RefCount(intptr_t obj, RefType ref) const;  // -1 when unknown
  int64_t PinnedChars() const;
  int64_t CharsRequests() const;
  int64_t ElementRequests() const;

  // Forgets every object, frees every pinned buffer and zeroes the counters.
  void Clear();

 private:
  enum class Kind { String, ObjectArray, Class, Instance, PrimitiveArray };
  struct Field {
    std::string type;
    FieldValue value;
  };
  struct Object {
    Kind kind;
    std::string text;  // a string's characters, a class's name
    std::vector<intptr_t> elements;
    std::unordered_map<std::string, Field> fields;          // instance or static values
    std::unordered_map<std::string, std::string> declared;  // a class's instance fields
    intptr_t clazz = 0;                                     // an instance's class
    char elementType = 0;                                   // a primitive array's kind
    std::vector<uint8_t> bytes;                             // a primitive array's elements
    int64_t globalRefs = 0;
    int64_t localRefs = 0;
    int64_t containers = 0;  // live array slots holding it
  };
  struct Pinned {
    intptr_t owner;
    std::unique_ptr<char[]> chars;
  };
  struct PinnedArray {
    intptr_t owner;
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
  };
  Field* FindFieldLocked(intptr_t holder, bool isStatic, const char* name, const std::string& type);

  intptr_t AddLocked(Object object);
  void CollectLocked(intptr_t obj);
  void DetachLocked(intptr_t element);

  mutable std::mutex mutex_;
  std::unordered_map<intptr_t, Object> objects_;
  std::unordered_map<const char*, Pinned> pinned_;
  std::unordered_map<const void*, PinnedArray> pinnedArrays_;
  std::unordered_map<std::string, intptr_t> classes_;
  intptr_t nextHandle_ = 0x10000;
  int64_t charsRequests_ = 0;
  int64_t elementRequests_ = 0;
  int64_t fieldErrors_ = 0;
};

// Bytes per element of a primitive array kind; 0 for an unknown kind.
size_t PrimitiveSize(char type);

}  // namespace QuonPlugin
