#include "NewCommand.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <span>
#include <system_error>

#include "DevelopmentFolder.h"
#include "GameDirectory.h"
#include "NewFolder.h"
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
  if (name.empty()) name = (target.has_filename() ? target : target.parent_path()).filename().string();
  if (identifier.empty()) identifier = DefaultIdentifier(name);
  if (!IsReverseDomainName(identifier)) {
    std::fprintf(stderr, "quon new: --identifier \"%s\" is not a reverse-domain name like com.example.game\n",
                 identifier.c_str());
    return 2;
  }
  NewFolder out;
  std::string error;
  if (!out.Open(dir, error)) return Fail(error);
  const fs::path& staging = out.staging();
  for (const auto& file : NewGameFiles(identifier, name)) {
    if (!WriteText(staging / file.path, file.text, error))
      return Fail((out.path() / file.path).string() + ": " + error);
  }
  if (!Engine::WriteFileReplacing(staging / "package/Android/loadingbg.ktx", DevelopmentFolder::LoadingBackground(),
                                  error) ||
      !DevelopmentFolder::BuildPackageContent((staging / DevelopmentFolder::kContent).string(),
                                              (staging / "package").string(), error) ||
      !out.Commit(error)) {
    return Fail(error);
  }
  const fs::path& folder = out.path();
  std::printf("quon new: wrote %s (\"%s\", %s), in development mode\n", folder.string().c_str(), name.c_str(),
              identifier.c_str());
  std::printf("run it:   quon run %s [--window]\n", dir.c_str());
  std::printf("edit:     %s/scripts/main.lua (scripts), %s/content/ (screens and other content)\n", dir.c_str(),
              dir.c_str());
  std::printf("ship it:  quon build %s OUT --server URL\n", dir.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace QuonApp
