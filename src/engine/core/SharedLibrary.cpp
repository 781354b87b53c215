/*
 * Loads a library in the constructor and resolves symbols from it on request, keeping the first
 * failure as text.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>

namespace Engine {

SharedLibrary::SharedLibrary(const char* soname) : name_(soname) {
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    failure_ = why ? why : name_ + " cannot be loaded";
  }
}

void* SharedLibrary::Find(const char* symbol) {
  if (!handle_) return nullptr;
  void* address = dlsym(handle_, symbol);
  // Later missing symbols leave the first message in place.
  if (!address && failure_.empty()) failure_ = name_ + " has no " + symbol;
  return address;
}

}  // namespace Engine
