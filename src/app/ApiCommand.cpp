#include "ApiCommand.h"

#include <cstdio>
#include <fstream>

#include "lua/LuaEnv.h"
#include "scriptapi/ScriptApi.h"

namespace QuonApp {
namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: quon api --lua-defs OUT\n"
               "  writes the definitions of every class, function, field and enumeration the scripts\n"
               "  can reach, for Lua language servers, to OUT (\"-\" for stdout)\n");
}

}  // namespace

int ApiCommand(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    Usage();
    return 0;
  }
  if (args.size() != 2 || args[0] != "--lua-defs") {
    Usage();
    return 2;
  }
  // The registration the game boot runs, into a state of its own: the definitions are
  // what the bindings recorded while binding.
  QuonLua::LuaEnv env;
  QuonCore::Api::RegisterAll(env);
  const std::string text = env.api().WriteDefinitions();
  const std::string& out = args[1];
  if (out == "-") {
    // A failed write may already have emptied the buffer: check the count and the error too.
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
      std::fprintf(stderr, "quon api: cannot write to stdout\n");
      return 1;
    }
    return 0;
  }
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "quon api: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace QuonApp
