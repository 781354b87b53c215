/*
 * Turns a development folder into a shippable copy, assembled in a staging folder and committed to
 * the output path as the last step. Build checks its inputs, copies the package without the parts
 * that are made again, adds app.json and builtin, then fills the gaps with the built bundles, the
 * script archive and the update configuration. One `ok` flag and one `error` string run through
 * these steps, so the first failure keeps the later ones from running and its text is what gets
 * printed.
 */
#include "BuildCommand.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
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
    // An entry is left out when a rebuilt path is a prefix of it, compared segment by segment:
    // "Android/Script" covers "Android/Script/data.yfs" but not "Android/Scripts/x", which a
    // comparison of plain strings would also catch.
    const bool skip = std::any_of(rebuilt.begin(), rebuilt.end(), [&relative](const fs::path& r) {
      auto [a, b] = std::mismatch(r.begin(), r.end(), relative.begin(), relative.end());
      return a == r.end();
    });
    if (skip) {
      // Keeps the iterator from descending into the skipped folder and testing its contents one by
      // one.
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

// The paths appended to the result begin with "/", so "S", "S/" and "S//" all have to come out as
// "S". An empty string stays empty.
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
  // The last argument turns exceptions off: bad JSON comes back as a discarded value and shares
  // the error below with a file that could not be opened.
  Json doc = Json::parse(text.str(), nullptr, false);
  if (!in || doc.is_discarded() || !doc.is_object()) {
    error = from.string() + " is missing or not a JSON object";
    return false;
  }
  if (!server.empty()) {
    const std::string base = WithoutTrailingSlash(server);
    // $OS and $version are written as literal text; nothing is substituted here. The server "S/"
    // gives "S/$OS/$version/update.json".
    doc["urlupdate"] = base + "/$OS/$version/update.json";
    doc["urlpatch"] = base + "/$OS/$version/patchlist.json";
    doc["urlappinfo"] = base + "/appinfo";
  }
  if (version) doc["version"] = *version;
  // Tested after the server was applied, so the address may come from the option or from the
  // development configuration.
  if (!doc.contains("urlupdate") || !doc["urlupdate"].is_string() || doc["urlupdate"].get<std::string>().empty()) {
    error = from.string() +
            " has no \"urlupdate\": a shipped game fetches its update configuration from it; give --server URL";
    return false;
  }
  const std::string out = doc.dump(2) + "\n";
  return Engine::WriteFileReplacing(to, std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()), error);
}

int Build(const std::string& from, const std::string& to, const std::string& server, std::optional<int32_t> version) {
  // Bad usage is settled before any folder is opened, and has its own exit status.
  if (!server.empty() && server.find("://") == std::string::npos) {
    std::fprintf(stderr, "quon build: --server %s is not an address like http://HOST:PORT\n", server.c_str());
    return kExitUsage;
  }
  std::string error;
  auto game = GameDirectory::Open(from, error);
  if (!game) return Fail(error);
  if (!fs::is_directory(game->packagePath))
    return Fail(game->packagePath + ": a development folder has a package/ folder");
  const fs::path root = game->root;
  const fs::path scripts = root / DevelopmentFolder::kScripts;
  std::error_code ec;
  if (!fs::is_directory(scripts, ec)) return Fail(scripts.string() + ": no scripts folder");

  NewFolder out;
  if (!out.Open(to, error)) return Fail(error);
  const fs::path& staging = out.staging();
  const fs::path package = staging / "package";
  const fs::path content = root / DevelopmentFolder::kContent;
  // One flag serves both uses: the copy leaves out the bundles and their list exactly when they
  // are built again below. With sources and no skip, bundles whose source is gone could linger in
  // the output.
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
    // The copy skipped this folder, so it must be made before the archive can be written into it.
    fs::create_directories(package / "Android/Script", ec);
    ok = QuonCore::Resource::YfsPacker::PackToFile(scripts, {}, package / "Android/Script/data.yfs", error);
  }
  const fs::path config = "Android/Update/update.json";
  // Reads the development package's file and writes over the copy in staging, so the development
  // folder keeps its own addresses.
  ok = ok && WriteUpdateConfig(fs::path(game->packagePath) / config, package / config, server, version, error);
  if (!ok || !out.Commit(error)) return Fail(error);
  const fs::path& folder = out.path();
  std::printf("quon build: wrote %s, the game as shipped (content version %s)\n", folder.string().c_str(),
              version ? std::to_string(*version).c_str() : "of the update configuration");
  std::printf("its update configuration: %s\n", (folder / "package" / config).string().c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

void AddBuildCommand(CLI::App& quon) {
  CLI::App* command = AddCommand(quon, "build", "the game as shipped, from a development folder");
  command->footer(
      "OUT gets DIR's app.json, builtin/ and package/, with DIR/scripts packed into\n"
      "package/Android/Script/data.yfs, DIR/content built into package/Android/AssetBundle/ and\n"
      "package/Android/Update/original.list, and no development marker. --server URL sets urlupdate,\n"
      "urlpatch and urlappinfo of the update configuration; --version N its content version. OUT must\n"
      "not exist or be empty.");
  // The parser fills these after this function has returned, so the options and the callback share
  // ownership. `version` stays empty without --version, and the configuration then keeps the
  // number it has.
  auto from = std::make_shared<std::string>(), to = std::make_shared<std::string>(),
       server = std::make_shared<std::string>();
  auto version = std::make_shared<std::optional<int32_t>>();
  command->add_option("DIR", *from, "a development folder (quon new)")->required();
  command->add_option("OUT", *to, "the new folder of the game as shipped")->required();
  command->add_option("--server", *server, "the content server (scheme, host, port and path)")->type_name("URL");
  command->add_option("--version", *version, "the content version")
      ->type_name("N")
      ->check(Within(1, std::numeric_limits<int32_t>::max()));
  OnRun(*command, [=] { return Build(*from, *to, *server, *version); });
}

}  // namespace QuonApp
