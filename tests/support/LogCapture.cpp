/*
 * Subscribes to the engine log for its own lifetime and stores messages under a mutex, so they can
 * arrive on one thread while a test reads on another.
 */
#include "LogCapture.h"

namespace QuonTest {

LogCapture::LogCapture() {
  id_ = Engine::Log::Subscribe([this](const Engine::LogMessage& m) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(m);
  });
}

// The callback captures this, so it must be unsubscribed before the members go.
LogCapture::~LogCapture() { Engine::Log::Unsubscribe(id_); }

std::vector<Engine::LogMessage> LogCapture::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

bool LogCapture::Contains(Engine::LogType type, const std::string& text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& m : messages_) {
    if (m.type == type && m.text.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace QuonTest
