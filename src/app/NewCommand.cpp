/*
 * Implements `quon new`: works out a name and an identifier, fills a staging folder with the
 * template's text files, a launch background and the package content built from them, then moves
 * the whole into place. AddNewCommand declares the options and passes their parsed values to New,
 * which does the work in a fixed order: sources first, then the build that reads them, then the
 * commit. An error on the way returns before the commit, and NewFolder's destructor then clears
 * the staging folder.
 */
#include "NewCommand.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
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

int Fail(const std::string& text) {
  std::fprintf(stderr, "quon new: %s\n", text.c_str());
  return 1;
}

// com.example. followed by the letters and digits of the name, lower case.
std::string DefaultIdentifier(const std::string& name) {
  std::string part;
  // Going through unsigned char keeps the <cctype> calls defined for bytes of 0x80 and up, and the
  // range test drops those bytes whatever the locale says. "My Game 2!" gives com.example.mygame2;
  // a name without ASCII letters or digits gives com.example.game.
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

int New(const std::string& dir, std::string identifier, std::string name) {
  std::error_code ec;
  const fs::path target = fs::absolute(dir, ec).lexically_normal();
  // A trailing slash survives normalising as an empty last part, so for "games/demo/" the name
  // comes from the parent path: "demo".
  if (name.empty()) name = (target.has_filename() ? target : target.parent_path()).filename().string();
  if (identifier.empty()) identifier = DefaultIdentifier(name);
  if (!IsReverseDomainName(identifier)) {
    std::fprintf(stderr, "quon new: --identifier \"%s\" is not a reverse-domain name like com.example.game\n",
                 identifier.c_str());
    return kExitUsage;
  }
  NewFolder out;
  std::string error;
  if (!out.Open(dir, error)) return Fail(error);
  const fs::path& staging = out.staging();
  for (const auto& file : NewGameFiles(identifier, name)) {
    if (!WriteText(staging / file.path, file.text, error))
      return Fail((out.path() / file.path).string() + ": " + error);
  }
  // Stops at the first failure, so Commit runs only once the background is written and the content
  // is built.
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

}  // namespace

void AddNewCommand(CLI::App& quon) {
  CLI::App* command = AddCommand(quon, "new", "a new game folder, in development mode");
  command->footer(
      "Writes a game folder in development mode: app.json, scripts/main.lua, content/ (bundle sources),\n"
      "builtin/ (launch screens) and package/ (built content); run it with quon run DIR. DIR must not\n"
      "exist or be empty.");
  auto dir = std::make_shared<std::string>(), identifier = std::make_shared<std::string>(),
       name = std::make_shared<std::string>();
  command->add_option("DIR", *dir, "the new game folder")->required();
  command->add_option("--identifier", *identifier, "the reverse-domain name; default com.example.NAME")
      ->type_name("ID");
  command->add_option("--name", *name, "the game's name; default DIR's last part");
  // Holds the shared pointers by value: the parser fills the strings after this function has
  // returned, and the callback reads them later still.
  OnRun(*command, [=] { return New(*dir, *identifier, *name); });
}

}  // namespace QuonApp
