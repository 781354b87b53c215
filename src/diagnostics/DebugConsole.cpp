/*
 * Keeps one flag that Init sets and openConsole reports; Release leaves it set, and both write
 * methods discard their text.
 */
#include "DebugConsole.h"

namespace QuonCore::Util {
namespace {
bool s_OpenConsole = false;
}

void DebugConsole::Init() { s_OpenConsole = true; }
void DebugConsole::Release() {}
void DebugConsole::Write(const std::string&) {}
void DebugConsole::WriteError(const std::string&) {}
bool DebugConsole::openConsole() { return s_OpenConsole; }
std::ostream* DebugConsole::writer() { return nullptr; }

}  // namespace QuonCore::Util
