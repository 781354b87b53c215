#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {
class GameObject;
class Object;
}  // namespace Engine

namespace QuonCore::Util {

// The framework's logging front end over the engine log, so every subscriber (the log
// files included) sees each message. `context` links a message to a scene object: the
// message carries the object's path (Engine::LogMessage::context) and the console line
// names it.
// Level and the main-thread variants may be used from any thread; the rest is meant
// for the main thread.
class Debuger {
 public:
  static constexpr int32_t LEVEL_LOG = 0;
  static constexpr int32_t LEVEL_WARNING = 1;
  static constexpr int32_t LEVEL_ERROR = 2;
  static constexpr int32_t LEVEL_EXCEPTION = 3;

  // The lowest level written (0 at start: everything).
  static int32_t level();
  static void set_level(int32_t value);

  static void Log(std::string_view msg, const Engine::Object* context = nullptr);
  static void LogWarning(std::string_view msg, const Engine::Object* context = nullptr);
  static void LogError(std::string_view msg, const Engine::Object* context = nullptr);
  // The same with the stack the caller captured (a script's traceback) in place of the
  // C++ one: the place that asked for the message, not the binding that wrote it.
  static void LogWarning(std::string_view msg, std::string stack, const Engine::Object* context);
  static void LogError(std::string_view msg, std::string stack, const Engine::Object* context);
  // Written as "<type>: <what>"; a non-standard exception as "unknown exception".
  static void LogException(const std::exception& exception, const Engine::Object* context = nullptr);
  static void LogException(std::exception_ptr exception, const Engine::Object* context = nullptr);

  // Any thread: the level is tested now, the write happens on the main thread through
  // CoroutineMgr::CallNextFrame (dropped when there is no scheduler or its queue is
  // full). An error keeps the stack of the calling thread.
  static void LogInMainThread(std::string msg, const Engine::Object* context = nullptr);
  static void LogErrorInMainThread(std::string msg, const Engine::Object* context = nullptr);

  // (Re)starts the tag's clock; nothing for an empty tag.
  static void BeginTimeRecord(const std::string& tag);
  // Writes "Tag:{tag}  Interval:{ms}ms" whatever the level and forgets the tag;
  // nothing for an empty or unknown tag.
  static void EndTimeRecord(const std::string& tag);

  // Names from the root down to `go`, joined with "/"; empty for none.
  static std::string GetObjectPath(const Engine::GameObject* go);

  // Samples of the engine's profiler (Engine::Profiler); nothing for an empty name.
  // EndSample closes the innermost open sample of the calling thread.
  static void BeginSample(const std::string& name);
  static void BeginSample(const std::string& name, const Engine::GameObject* go);
  static void EndSample();

  // Writes "-------logStack--------\n" and one "{class}:{method}\n" per frame of the
  // caller's stack, outermost first.
  static void LogStack();
  // The same block for frames the caller names itself ("game/ui.lua:12: in function
  // 'Open'"), given outermost first.
  static void LogStack(const std::vector<std::string>& frames);
};

}  // namespace QuonCore::Util
