#include "LogHandler.h"

namespace QuonCore {
namespace {
bool s_Started = false;
}

// The hourly and error files join here with the logging subsystem; the engine log
// already reaches the console.
void LogHandler::Init(bool) { s_Started = true; }
void LogHandler::Release() { s_Started = false; }
bool LogHandler::isStarted() { return s_Started; }

}  // namespace QuonCore
