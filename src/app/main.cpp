#include <cstdio>
#include <string>
#include <vector>

#include "ApiCommand.h"
#include "BuildCommand.h"
#include "BundleCommand.h"
#include "NewCommand.h"
#include "PatchCommand.h"
#include "RunCommand.h"
#include "ServeContentCommand.h"
#include "ServeGameCommand.h"
#include "YfsCommand.h"

namespace {
void Usage() {
  std::fprintf(stderr,
               "usage: quon <command> [args]\n"
               "  new DIR [--identifier ID] [--name NAME]   a new game folder, in development mode\n"
               "  build DIR OUT [--server URL] [--version N]   the game as shipped, from a development folder\n"
               "  run GAME_DIR [--data DIR] [--frames N | --seconds S] ...   run a game (quon run --help)\n"
               "  yfs pack|ls|cat|unpack|merge ...   the script archive tool (quon yfs help)\n"
               "  bundle build|ls ...                the content bundle tool (quon bundle help)\n"
               "  patch make OLD NEW OUT --version N --url-base URL ...  a patch package (quon patch help)\n"
               "  serve content DIR [--port N] [--threads N] [--fault PATTERN=KIND[:ARG],...]...\n"
               "  serve game [--port N] [--scramble] [--udp-port N] [--drop R] [--delay MS] [--reorder R] ...\n"
               "  api --lua-defs OUT | --components OUT   script API definitions; the component reference\n");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  const std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "new") return QuonApp::NewCommand(args);
  if (command == "build") return QuonApp::BuildCommand(args);
  if (command == "run") return QuonApp::RunCommand(args);
  if (command == "yfs") return QuonApp::YfsCommand(args);
  if (command == "bundle") return QuonApp::BundleCommand(args);
  if (command == "patch") return QuonApp::PatchCommand(args);
  if (command == "api") return QuonApp::ApiCommand(args);
  if (command == "serve" && !args.empty() && args[0] == "content")
    return QuonApp::ServeContentCommand(std::vector<std::string>(args.begin() + 1, args.end()));
  if (command == "serve" && !args.empty() && args[0] == "game")
    return QuonApp::ServeGameCommand(std::vector<std::string>(args.begin() + 1, args.end()));
  if (command == "--help" || command == "-h" || command == "help") {
    Usage();
    return 0;
  }
  std::fprintf(stderr, "quon: unknown command %s\n", command.c_str());
  Usage();
  return 2;
}
