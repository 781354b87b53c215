#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Engine {

// Base of every engine object: a name and a destroyed flag.
class Object : public std::enable_shared_from_this<Object> {
 public:
  Object();
  explicit Object(std::string name);
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  int32_t instanceId() const { return instanceId_; }
  bool destroyed() const { return destroyed_; }

  // True for none or a destroyed object.
  static bool IsNull(const Object* object) { return object == nullptr || object->destroyed_; }
  template <typename T>
  static bool IsNull(const std::shared_ptr<T>& object) {
    return IsNull(static_cast<const Object*>(object.get()));
  }
  // Counts the objects marked destroyed so far: a scene with nothing new to drop skips
  // its compaction.
  static uint64_t DestroyedMarks() { return s_destroyedMarks.load(std::memory_order_relaxed); }

 protected:
  void MarkDestroyed() {
    if (!destroyed_) s_destroyedMarks.fetch_add(1, std::memory_order_relaxed);
    destroyed_ = true;
  }

 private:
  std::string name_;
  int32_t instanceId_;
  bool destroyed_ = false;
  static inline std::atomic<uint64_t> s_destroyedMarks{0};
};

}  // namespace Engine
