#include "ApiCommand.h"

#include <cstdio>
#include <fstream>

#include "launch/ComponentCatalog.h"
#include "lua/LuaEnv.h"
#include "scriptapi/ScriptApi.h"

namespace QuonApp {
namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: quon api --lua-defs OUT | --reference OUT | --components OUT\n"
               "  --lua-defs: the definitions of every class, function, field and enumeration the scripts\n"
               "  can reach, for Lua language servers; --reference: the same API as a Markdown reference\n"
               "  with the entry points (docs/api-reference.md); --components: the reference of every\n"
               "  component type a prefab can hold, with its fields (docs/components.md). OUT \"-\" is stdout\n");
}

int Write(const std::string& text, const std::string& out) {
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

}  // namespace

int ApiCommand(const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    Usage();
    return 0;
  }
  if (args.size() != 2 || (args[0] != "--lua-defs" && args[0] != "--components" && args[0] != "--reference")) {
    Usage();
    return 2;
  }
  if (args[0] == "--components") return Write(QuonCore::ComponentReference(), args[1]);
  if (args[0] == "--reference") return Write(QuonCore::Api::ApiReference(), args[1]);
  // The registration the game boot runs, into a state of its own: the definitions are
  // what the bindings recorded while binding.
  QuonLua::LuaEnv env;
  QuonCore::Api::RegisterAll(env);
  return Write(env.api().WriteDefinitions(), args[1]);
}

}  // namespace QuonApp
