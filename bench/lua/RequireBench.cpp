// `require` of 1000 modules through the script archive as the client serves them
// (ScriptLoader over a loaded data.yfs), and from a plain in-memory map, against loading
// the same sources with luaL_loadbuffer directly: the cost of the searcher path (the
// loader call, the entry lookup and copy, package.loaded bookkeeping) over compiling
// and running. `require` keeps every module's value until they are forgotten outside
// the timing; the baseline that does the same work keeps them too (in a table, also
// emptied outside the timing), since holding 1000 live modules makes the collector's
// work larger. The baselines that drop each value at once are printed as well.
// Repetitions run in random interleaved order, so a busy moment of the machine spreads
// over every side.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "BenchReport.h"
#include "engine/files/AtomicFile.h"
#include "launch/ScriptLoader.h"
#include "lua/LuaEnv.h"
#include "storage/DataYfs.h"

namespace {

constexpr int kModules = 1000;

// A typical small game module: locals, a few functions, a config table.
std::string ModuleSource(int i) {
  const std::string n = std::to_string(i);
  return "local M = {}\n"
         "local id = " +
         n +
         "\n"
         "local names = { 'alpha', 'beta', 'gamma', 'delta' }\n"
         "function M.Name() return names[(id % #names) + 1] .. id end\n"
         "function M.Sum(t) local s = 0 for _, v in ipairs(t) do s = s + v end return s end\n"
         "function M.Update(dt) M.time = (M.time or 0) + dt * id end\n"
         "M.config = { speed = " +
         std::to_string(i % 17) + ", title = 'module " + n +
         "' }\n"
         "return M\n";
}

struct Sources {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> modules;
  std::unordered_map<std::string, std::vector<uint8_t>> byName;

  Sources() {
    for (int i = 0; i < kModules; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "game.mod%04d", i);
      const std::string source = ModuleSource(i);
      modules.emplace_back(name, std::vector<uint8_t>(source.begin(), source.end()));
      byName.emplace(name, modules.back().second);
    }
  }
};

const Sources& AllSources() {
  static const Sources sources;
  return sources;
}

// Times `require` of every module through the env's loaders, forgetting them between
// iterations outside the timing.
void RequireEveryModule(benchmark::State& state, QuonLua::LuaEnv& env, const Sources& sources) {
  lua_State* L = env.state();
  lua_createtable(L, kModules, 0);
  for (int i = 0; i < kModules; ++i) {
    lua_pushstring(L, sources.modules[static_cast<size_t>(i)].first.c_str());
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "names");
  env.DoString(
      "function requireAll() for i = 1, #names do require(names[i]) end end "
      "function forgetAll() for i = 1, #names do package.loaded[names[i]] = nil end end",
      "bench");
  QuonLua::LuaFunction requireAll = env.GetFunction("requireAll");
  QuonLua::LuaFunction forgetAll = env.GetFunction("forgetAll");
  for (auto _ : state) {
    if (!requireAll.Call()) {
      state.SkipWithError("require failed");
      break;
    }
    state.PauseTiming();
    forgetAll.Call();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kModules);
}

void BM_RequireThroughLoader(benchmark::State& state) {
  const Sources& sources = AllSources();
  QuonLua::LuaEnv env;
  env.AddLoader([&sources](const std::string& name) -> std::optional<std::vector<uint8_t>> {
    auto it = sources.byName.find(name);
    if (it == sources.byName.end()) return std::nullopt;
    return it->second;  // copied out on each request, as the archive loader does
  });
  RequireEveryModule(state, env, sources);
}

// As the client does: the modules packed into a script archive on disk, opened with
// ScriptLoader::LoadYfs, and `require` served by ScriptLoader::LuaScriptView.
void BM_RequireThroughArchive(benchmark::State& state) {
  const Sources& sources = AllSources();
  using QuonCore::Resource::DataYfs;
  using QuonCore::Resource::ScriptLoader;
  std::vector<uint8_t> table, data;
  for (const auto& [name, bytes] : sources.modules) {
    std::string entry = name;
    std::replace(entry.begin(), entry.end(), '.', '/');
    DataYfs::AddFile(table, data, entry + ".lua", DataYfs::Crc32(bytes), bytes, 0, static_cast<int64_t>(bytes.size()));
  }
  const auto archive = DataYfs::BuildArchive(DataYfs::Header{2, 1, 0, "d version:2"}, table, data);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("quon-bench-require-" + std::to_string(::getpid()) + ".yfs")).string();
  std::string error;
  if (!Engine::WriteFileReplacing(path, archive, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  ScriptLoader::LoadYfs(path);
  std::filesystem::remove(path);
  if (!ScriptLoader::IsYfsLoaded()) {
    state.SkipWithError("the archive did not load");
    return;
  }
  QuonLua::LuaEnv env;
  env.AddViewLoader(&ScriptLoader::LuaScriptView, &ScriptLoader::LuaEntryName);
  RequireEveryModule(state, env, sources);
  ScriptLoader::Release();
}

// Baselines: the same sources straight from memory, compiled only, compiled + run, and
// compiled + run with each value kept by name as `require` keeps it.
enum class Baseline { LoadOnly, LoadAndRun, LoadRunAndKeep };

template <Baseline kind>
void BM_LoadBuffer(benchmark::State& state) {
  const Sources& sources = AllSources();
  QuonLua::LuaEnv env;
  lua_State* L = env.state();
  lua_newtable(L);
  const int kept = lua_gettop(L);
  for (auto _ : state) {
    for (const auto& [name, bytes] : sources.modules) {
      if (luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes.data()), bytes.size(), name.c_str()) != LUA_OK ||
          (kind != Baseline::LoadOnly && lua_pcall(L, 0, 1, 0) != LUA_OK)) {
        state.SkipWithError(lua_tostring(L, -1));
        return;
      }
      if (kind == Baseline::LoadRunAndKeep) {
        lua_setfield(L, kept, name.c_str());
      } else {
        lua_pop(L, 1);
      }
    }
    if (kind == Baseline::LoadRunAndKeep) {
      state.PauseTiming();
      lua_newtable(L);
      lua_replace(L, kept);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations() * kModules);
}

// Every repetition is reported, so that the summary can pair them into ratios.
BENCHMARK(BM_RequireThroughArchive)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_RequireThroughLoader)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_LoadBuffer<Baseline::LoadRunAndKeep>)
    ->Name("BM_LoadBufferRunAndKeep")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(BM_LoadBuffer<Baseline::LoadAndRun>)
    ->Name("BM_LoadBufferAndRun")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(BM_LoadBuffer<Baseline::LoadOnly>)->Name("BM_LoadBufferOnly")->Unit(benchmark::kMillisecond)->Repetitions(5);

void Summarise(const QuonBench::Collector& c) {
  QuonBench::PrintThroughputRatio(
      c, "lua require through the script archive (ScriptLoader) vs luaL_loadbuffer + run, values kept",
      "BM_RequireThroughArchive", "BM_LoadBufferRunAndKeep", 1);
  QuonBench::PrintThroughputRatio(
      c, "lua require through the script archive (ScriptLoader) vs luaL_loadbuffer + run, values dropped",
      "BM_RequireThroughArchive", "BM_LoadBufferAndRun", 1);
  QuonBench::PrintThroughputRatio(c, "lua require via custom loader vs luaL_loadbuffer + run",
                                  "BM_RequireThroughLoader", "BM_LoadBufferAndRun", 1);
  QuonBench::PrintThroughputRatio(c, "lua require via custom loader vs luaL_loadbuffer only", "BM_RequireThroughLoader",
                                  "BM_LoadBufferOnly", 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);  // a later flag on the command line wins
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  return QuonBench::RunAndSummarise(count, args.data(), Summarise);
}
