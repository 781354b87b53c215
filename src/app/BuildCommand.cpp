#include "BuildCommand.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <system_error>

#include "DevelopmentFolder.h"
#include "GameDirectory.h"
#include "NewFolder.h"
#include "engine/files/AtomicFile.h"
#include "storage/YfsPacker.h"

namespace QuonApp {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

void Usage() {
  std::fprintf(stderr,
               "usage: quon build DIR OUT [--server URL] [--version N]\n"
               "  DIR is a development folder (quon new): OUT gets its app.json, builtin/ and package/, with\n"
               "  DIR/scripts packed into package/Android/Script/data.yfs, DIR/content built into\n"
               "  package/Android/AssetBundle/ and package/Android/Update/original.list, and no development\n"
               "  marker. --server URL (scheme, host, port and path of the content server) sets urlupdate,\n"
               "  urlpatch and urlappinfo of the update configuration; --version N its content version.\n"
               "  OUT must not exist or be empty.\n");
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "quon build: %s\n", text.c_str());
  return 1;
}

// The package minus what the build makes again: the development marker, the script
// archive and, when there are content sources, the bundles and the content list.
bool CopyPackage(const fs::path& from, const fs::path& to, bool rebuildContent, std::string& error) {
  std::vector<fs::path> rebuilt = {DevelopmentFolder::kMarker, "Android/Script"};
  if (rebuildContent) rebuilt.insert(rebuilt.end(), {"Android/AssetBundle", "Android/Update/original.list"});
  std::error_code ec;
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path relative = it->path().lexically_relative(from);
    const bool skip = std::any_of(rebuilt.begin(), rebuilt.end(), [&relative](const fs::path& r) {
      auto [a, b] = std::mismatch(r.begin(), r.end(), relative.begin(), relative.end());
      return a == r.end();
    });
    if (skip) {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory(ec)) {
      fs::create_directories(to / relative, ec);
    } else if (it->is_regular_file(ec)) {
      fs::create_directories((to / relative).parent_path(), ec);
      if (!Engine::CopyFileReplacing(it->path(), to / relative, error)) {
        error = it->path().string() + ": " + error;
        return false;
      }
    }
  }
  if (ec) error = from.string() + ": " + ec.message();
  return !ec;
}

std::string WithoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// The shipped update configuration: the development one with the server's addresses.
bool WriteUpdateConfig(const fs::path& from, const fs::path& to, const std::string& server,
                       std::optional<int32_t> version, std::string& error) {
  std::ifstream in(from);
  std::stringstream text;
  text << in.rdbuf();
  Json doc = Json::parse(text.str(), nullptr, false);
  if (!in || doc.is_discarded() || !doc.is_object()) {
    error = from.string() + " is missing or not a JSON object";
    return false;
  }
  if (!server.empty()) {
    const std::string base = WithoutTrailingSlash(server);
    doc["urlupdate"] = base + "/$OS/$version/update.json";
    doc["urlpatch"] = base + "/$OS/$version/patchlist.json";
    doc["urlappinfo"] = base + "/appinfo";
  }
  if (version) doc["version"] = *version;
  if (!doc.contains("urlupdate") || !doc["urlupdate"].is_string() || doc["urlupdate"].get<std::string>().empty()) {
    error = from.string() +
            " has no \"urlupdate\": a shipped game fetches its update configuration from it; give --server URL";
    return false;
  }
  const std::string out = doc.dump(2) + "\n";
  return Engine::WriteFileReplacing(to, std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()), error);
}

}  // namespace

int BuildCommand(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::string server;
  std::optional<int32_t> version;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--server" && i + 1 < args.size()) {
      server = args[++i];
    } else if (args[i] == "--version" && i + 1 < args.size()) {
      const std::string& v = args[++i];
      int32_t n = 0;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc() || end != v.data() + v.size() || n < 1) {
        std::fprintf(stderr, "quon build: --version %s is not a positive integer\n", v.c_str());
        return 2;
      }
      version = n;
    } else if (args[i] == "--help" || args[i] == "-h") {
      Usage();
      return 0;
    } else if (!args[i].starts_with("--")) {
      positional.push_back(args[i]);
    } else {
      Usage();
      return 2;
    }
  }
  if (positional.size() != 2) {
    Usage();
    return 2;
  }
  if (!server.empty() && server.find("://") == std::string::npos) {
    std::fprintf(stderr, "quon build: --server %s is not an address like http://HOST:PORT\n", server.c_str());
    return 2;
  }
  std::string error;
  auto game = GameDirectory::Open(positional[0], error);
  if (!game) return Fail(error);
  if (!fs::is_directory(game->packagePath))
    return Fail(game->packagePath + ": a development folder has a package/ folder");
  const fs::path root = game->root;
  const fs::path scripts = root / DevelopmentFolder::kScripts;
  std::error_code ec;
  if (!fs::is_directory(scripts, ec)) return Fail(scripts.string() + ": no scripts folder");

  NewFolder out;
  if (!out.Open(positional[1], error)) return Fail(error);
  const fs::path& staging = out.staging();
  const fs::path package = staging / "package";
  const fs::path content = root / DevelopmentFolder::kContent;
  const bool haveContent = fs::is_directory(content, ec);
  bool ok = CopyPackage(game->packagePath, package, haveContent, error);
  ok = ok && Engine::CopyFileReplacing(root / "app.json", staging / "app.json", error);
  if (ok && fs::is_directory(root / "builtin", ec)) {
    fs::copy(root / "builtin", staging / "builtin", fs::copy_options::recursive, ec);
    if (ec) {
      error = (root / "builtin").string() + ": " + ec.message();
      ok = false;
    }
  }
  // Without sources the bundles go as they were built, with their list.
  if (ok && haveContent) ok = DevelopmentFolder::BuildPackageContent(content.string(), package.string(), error);
  if (ok) {
    fs::create_directories(package / "Android/Script", ec);
    ok = QuonCore::Resource::YfsPacker::PackToFile(scripts, {}, package / "Android/Script/data.yfs", error);
  }
  const fs::path config = "Android/Update/update.json";
  ok = ok && WriteUpdateConfig(fs::path(game->packagePath) / config, package / config, server, version, error);
  if (!ok || !out.Commit(error)) return Fail(error);
  const fs::path& folder = out.path();
  std::printf("quon build: wrote %s, the game as shipped (content version %s)\n", folder.string().c_str(),
              version ? std::to_string(*version).c_str() : "of the update configuration");
  std::printf("its update configuration: %s\n", (folder / "package" / config).string().c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace QuonApp
