#include "ApiCommand.h"

#include <cstdio>
#include <fstream>
#include <memory>

#include "launch/ComponentCatalog.h"
#include "lua/LuaEnv.h"
#include "scriptapi/ScriptApi.h"

namespace QuonApp {
namespace {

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

void AddApiCommand(CLI::App& quon) {
  CLI::App* api =
      AddCommand(quon, "api", "the script API for language servers and as a reference page; the component reference");
  auto out = std::make_shared<std::string>();
  // One of the outputs, each to a file or "-" for stdout.
  CLI::Option* luaDefs = api->add_option("--lua-defs", *out,
                                         "the definitions of every class, function, field and enumeration the "
                                         "scripts can reach, for Lua language servers");
  CLI::Option* reference = api->add_option(
      "--reference", *out, "the same API as a Markdown reference with the entry points (docs/api-reference.md)");
  CLI::Option* components =
      api->add_option("--components", *out,
                      "the reference of every component type a prefab can hold, with its fields (docs/components.md)");
  for (CLI::Option* o : {luaDefs, reference, components}) o->type_name("OUT");
  api->require_option(1);
  api->footer("OUT \"-\" is stdout.");
  OnRun(*api, [=] {
    if (components->count() > 0) return Write(QuonCore::ComponentReference(), *out);
    if (reference->count() > 0) return Write(QuonCore::Api::ApiReference(), *out);
    // The registration the game boot runs, into a state of its own: the definitions are
    // what the bindings recorded while binding.
    QuonLua::LuaEnv env;
    QuonCore::Api::RegisterAll(env);
    return Write(env.api().WriteDefinitions(), *out);
  });
}

}  // namespace QuonApp
