#pragma once
// Nothing may leave a C entry point as a C++ exception: the caller is not C++ and could
// not catch it. Every exported function is a function-try-block ending in
// QUON_PLUGIN_CATCH(result): a failure is logged and answered with the entry point's
// error result ({} for 0 or a null handle, nothing for void).
#include <cstdint>

namespace QuonPlugin {

// Logs the exception being handled for `entry` (stderr and the host's log). Call only
// inside a catch block.
void EntryFailed(const char* entry) noexcept;
// EntryFailed, then answers the request's string callback `id` with
// {"code": -1, "msg": "<entry>: <what went wrong>"}, so a caller waiting for it hears.
void RequestFailed(const char* entry, int32_t id) noexcept;

}  // namespace QuonPlugin

#define QUON_PLUGIN_CATCH(...)           \
  catch (...) {                          \
    ::QuonPlugin::EntryFailed(__func__); \
    return __VA_ARGS__;                  \
  }
// For an SDK request whose answer comes through string callback `id`.
#define QUON_SDK_CATCH(id)                     \
  catch (...) {                                \
    ::QuonPlugin::RequestFailed(__func__, id); \
  }
