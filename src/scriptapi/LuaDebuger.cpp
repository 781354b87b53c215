/*
 * Binds the logger, its time records and its profiler samples to Lua as one static class, next to
 * a plain enumeration of level names. Most entries are thin lambdas that turn a script's arguments
 * into a direct call of Debuger, which does the filtering and writing. Scene objects arrive as
 * shared pointers and go on as raw ones, so the binding holds them alive for the length of the
 * call. Warnings, errors and LogStack also fetch the calling script's traceback; LogStack has it
 * cut into frames and turned round first.
 */
#include "LuaDebuger.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/Debuger.h"
#include "diagnostics/LOGLEVEL.h"
#include "engine/core/GameObject.h"
#include "lua/LuaBind.h"

namespace QuonCore::Api {
namespace {

// The frame lines of a Lua traceback, outermost first.
std::vector<std::string> LuaFrames(std::string_view traceback) {
  // Lua lists the innermost call first, so lines are gathered in that order and reversed at the
  // end.
  std::vector<std::string> frames;
  // A traceback without a line break has no frames: the search gives npos, the loop is skipped and
  // the result is empty.
  size_t start = traceback.find('\n');  // past "stack traceback:"
  while (start != std::string_view::npos) {
    const size_t end = traceback.find('\n', start + 1);
    // start sits on the line break before the frame and end on the one after it. With breaks at 16
    // and 25 the line is the 8 characters from 17 on. The last line has no break after it, so npos
    // is passed and substr takes the rest.
    std::string_view line = traceback.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
    if (!line.empty() && line.front() == '\t') line.remove_prefix(1);
    // The line is copied into a string of its own, so the result does not depend on the
    // traceback's buffer. Empty lines, such as one after a closing line break, are dropped.
    if (!line.empty()) frames.emplace_back(line);
    // The break that ended this line opens the next; npos here ends the loop after the last line.
    start = end;
  }
  return {frames.rbegin(), frames.rend()};
}

}  // namespace

void RegisterLuaDebuger(QuonLua::LuaEnv& env) {
  using Util::Debuger;
  using GameObjectPtr = std::shared_ptr<Engine::GameObject>;
  QuonLua::LuaEnum<Util::LOGLEVEL>(env, "LOGLEVEL",
                                   "Log level names for the scripts' own use (the framework reads none of "
                                   "them); Debuger.level takes the LEVEL_ constants")
      .Value("NO", Util::LOGLEVEL::NO, "no logging")
      .Value("INFO", Util::LOGLEVEL::INFO, "informational messages")
      .Value("WARN", Util::LOGLEVEL::WARN, "warnings")
      .Value("ERROR", Util::LOGLEVEL::ERROR, "errors");
  // One description serves the three logging functions, so their help text for the scene object
  // stays the same.
  const QuonLua::LuaParam context{"context",
                                  "a scene object the message is linked to (its path is shown); nil for none"};
  QuonLua::LuaStaticClass(env, "QuonCore.Util.Debuger",
                          "Level-filtered logging through the engine log (the console and, once started, the log "
                          "files); time records and profiler samples")
      .Constant("LEVEL_LOG", Debuger::LEVEL_LOG, {"Level of Log messages"})
      .Constant("LEVEL_WARNING", Debuger::LEVEL_WARNING, {"Level of warnings"})
      .Constant("LEVEL_ERROR", Debuger::LEVEL_ERROR, {"Level of errors"})
      .Constant("LEVEL_EXCEPTION", Debuger::LEVEL_EXCEPTION, {"Level of exceptions"})
      .Property(
          "level", [] { return Debuger::level(); }, [](int32_t value) { Debuger::set_level(value); },
          {"The lowest LEVEL_ value written; 0 at start: everything"})
      .Function("Log", [](std::string msg, GameObjectPtr context) { Debuger::Log(msg, context.get()); },
                {"Writes a message when level is at most LEVEL_LOG", {{"msg"}, context}})
      // Warnings and errors carry the script's traceback: the C++ stack would only show
      // the binding.
      .Function("LogWarning",
                [](std::string msg, GameObjectPtr context) {
                  // The traceback has to be taken here, while the script's call is still running.
                  Debuger::LogWarning(msg, QuonLua::CallerTraceback(), context.get());
                },
                {"Writes a warning with the calling script's traceback when level is at most LEVEL_WARNING",
                 {{"msg"}, context}})
      .Function(
          "LogError",
          [](std::string msg, GameObjectPtr context) {
            Debuger::LogError(msg, QuonLua::CallerTraceback(), context.get());
          },
          {"Writes an error with the calling script's traceback when level is at most LEVEL_ERROR", {{"msg"}, context}})
      .Function("BeginTimeRecord", [](std::string tag) { Debuger::BeginTimeRecord(tag); },
                {"Starts (or restarts) the clock of a tag; nothing for an empty tag", {{"tag"}}})
      .Function(
          "EndTimeRecord", [](std::string tag) { Debuger::EndTimeRecord(tag); },
          {"Writes \"Tag:{tag}  Interval:{ms}ms\" whatever the level and forgets the tag; nothing for an unknown tag",
           {{"tag"}}})
      .Function("GetObjectPath", [](GameObjectPtr go) { return Debuger::GetObjectPath(go.get()); },
                {"The names from the scene root down to the object, joined with \"/\"; empty for nil", {{"go"}}})
      .Function("BeginSample", [](std::string name, GameObjectPtr go) { Debuger::BeginSample(name, go.get()); },
                {"Opens a profiler sample (see quon run --profile); nothing for an empty name",
                 {{"name"}, {"go", "a scene object the sample is linked to; nil for none"}}})
      .Function("EndSample", [] { Debuger::EndSample(); }, {"Closes the innermost open profiler sample"})
      .Function("LogStack", [] { Debuger::LogStack(LuaFrames(QuonLua::CallerTraceback())); },
                {"Writes the calling script's stack, one \"file:line: in function\" line per frame, outermost first"});
}

}  // namespace QuonCore::Api
