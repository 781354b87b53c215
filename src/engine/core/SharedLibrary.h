#pragma once
#include <string>

namespace Engine {

// A shared library opened when it is first needed rather than at program start, for
// optional dependencies that would otherwise cost every start. It stays loaded for the
// rest of the process.
class SharedLibrary {
 public:
  // `soname`: e.g. "libasound.so.2".
  explicit SharedLibrary(const char* soname);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Sets `fn` to the library's `symbol`; a missing one leaves it null and is the failure.
  template <class F>
  void Bind(F*& fn, const char* symbol) {
    fn = reinterpret_cast<F*>(Find(symbol));
  }
  // Empty while the library and every bound symbol were found; else what was missing.
  const std::string& failure() const { return failure_; }

 private:
  void* Find(const char* symbol);
  std::string name_;
  void* handle_ = nullptr;
  std::string failure_;
};

}  // namespace Engine
