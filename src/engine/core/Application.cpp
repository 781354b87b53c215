/*
 * Answers questions about the running application from the configuration of the current
 * PlayerContext, looked up again on each call. Without a player the string getters fall back to
 * one shared empty string, and the other queries report nothing or false.
 */
#include "Application.h"

#include "Log.h"
#include "PlayerContext.h"

namespace Engine {
namespace {

std::string g_lastUrl;
std::function<void(const std::string&)> g_urlOpener;
// The getters return references, so their fallback must be an object that outlives the call.
const std::string kEmpty;

const PlayerConfig* Config() {
  PlayerContext* context = PlayerContext::Current();
  return context ? &context->config() : nullptr;
}

}  // namespace

const std::string& Application::persistentDataPath() { return Config() ? Config()->persistentDataPath : kEmpty; }
const std::string& Application::packageContentPath() { return Config() ? Config()->packageContentPath : kEmpty; }
const std::string& Application::builtinPath() { return Config() ? Config()->builtinPath : kEmpty; }
const std::string& Application::platform() { return Config() ? Config()->platform : kEmpty; }
const std::string& Application::version() { return Config() ? Config()->version : kEmpty; }
const std::string& Application::identifier() { return Config() ? Config()->identifier : kEmpty; }

// The value is returned as a copy, so it stays usable after the player and its configuration are
// gone.
std::optional<std::string> Application::metaData(const std::string& key) {
  const PlayerConfig* config = Config();
  if (!config || key.empty()) return std::nullopt;
  auto it = config->metaData.find(key);
  if (it == config->metaData.end()) return std::nullopt;
  return it->second;
}

// Already false once a quit is under way, even though the context still exists.
bool Application::isPlaying() {
  PlayerContext* context = PlayerContext::Current();
  return context && !context->quitting();
}

void Application::Quit() {
  if (PlayerContext* context = PlayerContext::Current()) context->RequestQuit();
}

void Application::OpenURL(const std::string& url) {
  // Stored before the opener runs, so an opener that asks for lastOpenedUrl gets this address.
  g_lastUrl = url;
  Log::Info("Application.OpenURL " + url);
  if (g_urlOpener) g_urlOpener(url);
}

void Application::SetUrlOpener(std::function<void(const std::string&)> opener) { g_urlOpener = std::move(opener); }

const std::string& Application::lastOpenedUrl() { return g_lastUrl; }

}  // namespace Engine
