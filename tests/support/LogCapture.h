#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace QuonTest {

// Records every engine log message while alive.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<Engine::LogMessage> Messages() const;
  bool Contains(Engine::LogType type, const std::string& text) const;

 private:
  mutable std::mutex mutex_;
  std::vector<Engine::LogMessage> messages_;
  int id_;
};

}  // namespace QuonTest
