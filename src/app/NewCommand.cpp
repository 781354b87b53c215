#include "NewCommand.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <span>
#include <system_error>

#include "DevelopmentFolder.h"
#include "GameDirectory.h"
#include "NewGameTemplate.h"
#include "engine/files/AtomicFile.h"

namespace QuonApp {
namespace {

namespace fs = std::filesystem;

void Usage() {
  std::fprintf(stderr,
               "usage: quon new DIR [--identifier ID] [--name NAME]\n"
               "  writes a game folder in development mode: app.json, scripts/main.lua, content/ (bundle\n"
               "  sources), builtin/ (launch screens) and package/ (built content); run it with quon run DIR.\n"
               "  ID defaults to com.example.NAME, NAME to DIR's last part. DIR must not exist or be empty.\n");
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "quon new: %s\n", text.c_str());
  return 1;
}

// com.example. followed by the letters and digits of the name, lower case.
std::string DefaultIdentifier(const std::string& name) {
  std::string part;
  for (unsigned char c : name) {
    if (std::isalnum(c) && c < 0x80) part += static_cast<char>(std::tolower(c));
  }
  return "com.example." + (part.empty() ? std::string("game") : part);
}

bool WriteText(const fs::path& path, const std::string& text, std::string& error) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  return Engine::WriteFileReplacing(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

}  // namespace

int NewCommand(const std::vector<std::string>& args) {
  std::string dir, identifier, name;
  for (size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--identifier" || args[i] == "--name") && i + 1 < args.size()) {
      (args[i] == "--name" ? name : identifier) = args[i + 1];
      ++i;
    } else if (args[i] == "--help" || args[i] == "-h") {
      Usage();
      return 0;
    } else if (dir.empty() && !args[i].starts_with("--")) {
      dir = args[i];
    } else {
      Usage();
      return 2;
    }
  }
  if (dir.empty()) {
    Usage();
    return 2;
  }
  std::error_code ec;
  const fs::path target = fs::absolute(dir, ec).lexically_normal();
  const fs::path folder = target.has_filename() ? target : target.parent_path();
  if (name.empty()) name = folder.filename().string();
  if (identifier.empty()) identifier = DefaultIdentifier(name);
  if (!IsReverseDomainName(identifier)) {
    std::fprintf(stderr, "quon new: --identifier \"%s\" is not a reverse-domain name like com.example.game\n",
                 identifier.c_str());
    return 2;
  }
  const bool exists = fs::exists(fs::symlink_status(folder, ec));
  if (exists && !(fs::is_directory(folder, ec) && fs::is_empty(folder, ec))) {
    return Fail(folder.string() + " exists and is not an empty folder; nothing was written");
  }
  if (!fs::is_directory(folder.parent_path(), ec)) return Fail(folder.parent_path().string() + ": no such folder");

  // Everything is written beside DIR and moved into place when complete, so a failure
  // leaves no half-made game.
  const fs::path staging =
      folder.parent_path() / ("." + folder.filename().string() + ".new-" + std::to_string(getpid()));
  fs::remove_all(staging, ec);
  std::string error;
  bool ok = true;
  for (const auto& file : NewGameFiles(identifier, name)) {
    if (!WriteText(staging / file.path, file.text, error)) {
      error = (folder / file.path).string() + ": " + error;
      ok = false;
      break;
    }
  }
  if (ok) {
    const auto background = DevelopmentFolder::LoadingBackground();
    ok = Engine::WriteFileReplacing(staging / "package/Android/loadingbg.ktx", background, error);
  }
  ok = ok && DevelopmentFolder::BuildPackageContent((staging / DevelopmentFolder::kContent).string(),
                                                    (staging / "package").string(), error);
  if (ok && exists) fs::remove(folder, ec);  // the empty folder, replaced by the staged one
  if (ok) {
    fs::rename(staging, folder, ec);
    if (ec) {
      ok = false;
      error = "cannot move the new game into " + folder.string() + ": " + ec.message();
      if (exists) fs::create_directory(folder, ec);
    }
  }
  if (!ok) {
    fs::remove_all(staging, ec);
    return Fail(error);
  }
  std::printf("quon new: wrote %s (\"%s\", %s), in development mode\n", folder.string().c_str(), name.c_str(),
              identifier.c_str());
  std::printf("run it:   quon run %s [--window]\n", dir.c_str());
  std::printf("edit:     %s/scripts/main.lua (scripts), %s/content/ (screens and other content)\n", dir.c_str(),
              dir.c_str());
  std::printf("ship it:  quon build %s OUT --server URL\n", dir.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace QuonApp
