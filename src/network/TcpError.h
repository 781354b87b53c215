#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>

namespace QuonCore::Network {

// An error a socket driver reports: its kind, its message and, for socket-level errors,
// the numeric error code.
struct TcpError {
  std::string kind;
  std::string message;
  bool socketLevel = false;
  int32_t code = 0;
  std::string stack;  // kept for errors without a message

  // A socket-level error; the kind is the error category's name ("system", "asio.misc").
  static TcpError FromCode(const std::error_code& ec);
  // Any other error; the kind is the exception's type name ("std::logic_error").
  static TcpError FromException(const std::exception& e);
  // An error the driver or client detects itself, of kind std::logic_error.
  static TcpError Logic(std::string message);
  static TcpError InvalidArgument(std::string message);

  // The text scripts see: "{prefix}  {kind}:{code}  {text}" for socket-level errors,
  // "{prefix}  {kind}  {text}" otherwise; the text is the message, or kind, message and
  // stack when the message is empty.
  std::string EventText(std::string_view prefix = {}) const;
};

}  // namespace QuonCore::Network
