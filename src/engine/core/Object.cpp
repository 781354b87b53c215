/*
 * Numbers objects from 1 as they are constructed, using an atomic counter shared by all threads.
 */
#include "Object.h"

#include <atomic>

namespace Engine {
namespace {
std::atomic<int32_t> g_nextInstanceId{1};
}

Object::Object() : instanceId_(g_nextInstanceId++) {}
Object::Object(std::string name) : name_(std::move(name)), instanceId_(g_nextInstanceId++) {}

}  // namespace Engine
