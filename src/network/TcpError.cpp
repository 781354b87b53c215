/*
 * Builds TcpError values from error codes, exceptions or plain messages, all through Make, which
 * captures a stack only for an empty message so that EventText has something to show instead.
 */
#include "TcpError.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/core/Log.h"

namespace QuonCore::Network {
namespace {

std::string TypeName(const std::type_info& type) {
  int status = 0;
  // The demangled name is malloc'ed by the C++ runtime, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

TcpError Make(std::string kind, std::string message) {
  TcpError e;
  e.kind = std::move(kind);
  e.message = std::move(message);
  if (e.message.empty()) e.stack = Engine::Log::CaptureStack(2);
  return e;
}

}  // namespace

TcpError TcpError::FromCode(const std::error_code& ec) {
  TcpError e = Make(ec.category().name(), ec.message());
  e.socketLevel = true;
  e.code = ec.value();
  return e;
}

TcpError TcpError::FromException(const std::exception& ex) {
  // System errors keep their numeric code this way; their text becomes the code's own message, not
  // what().
  if (const auto* system = dynamic_cast<const std::system_error*>(&ex)) return FromCode(system->code());
  return Make(TypeName(typeid(ex)), ex.what());
}

TcpError TcpError::Logic(std::string message) { return Make("std::logic_error", std::move(message)); }

TcpError TcpError::InvalidArgument(std::string message) { return Make("std::invalid_argument", std::move(message)); }

std::string TcpError::EventText(std::string_view prefix) const {
  std::string text = message.empty() ? kind + "\n" + stack : message;
  std::string out(prefix);
  // Added even after an empty prefix, so the text then starts with two spaces. Prefix "p", kind
  // "system", code 111 and message "refused" give "p  system:111  refused".
  out += "  ";
  out += kind;
  if (socketLevel) {
    out += ':';
    out += std::to_string(code);
  }
  out += "  ";
  out += text;
  return out;
}

}  // namespace QuonCore::Network
