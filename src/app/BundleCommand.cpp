/*
 * Builds content bundles from source folders and lists what a bundle file holds. A content build
 * goes from folder names to one builder per bundle, then to checked references, a dependency
 * order, the bundle table and the catalog of loadable paths, and only then to files. Names tie the
 * stages together: the same sorted list gives the bundles their indices, and the names of the
 * files written feed the content list, which is hashed from the finished files and can be signed.
 */
#include "BundleCommand.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <system_error>

#include "ContentCheck.h"
#include "core/MD5.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetPayload.h"
#include "engine/assets/AssetSource.h"
#include "engine/assets/BundleBuilder.h"
#include "engine/assets/BundleFile.h"
#include "engine/files/AtomicFile.h"
#include "engine/files/SourceTree.h"
#include "resource/AssetBundleMgr.h"
#include "resource/BundleInfo.h"
#include "resource/ResourceDefine.h"
#include "resource/ResourceInfo.h"
#include "update/PatchSignature.h"

namespace QuonApp {
namespace {

namespace fs = std::filesystem;
using QuonCore::Resource::AssetBundleMgr;
using QuonCore::Resource::AssetBundleRef;
using QuonCore::Resource::BundleInfo;
using QuonCore::Resource::ResourceDefine;
using QuonCore::Resource::ResourceInfo;

// Optional file at the top of the content folder, for facts that cannot be read from the assets
// themselves.
constexpr const char* kContentManifest = "content.json";

int Fail(const std::string& text) {
  std::fprintf(stderr, "quon bundle: %s\n", text.c_str());
  return 1;
}

// The size test comes first because std::equal reads as many characters from `b` as `a` has. The
// casts matter too: tolower is undefined for a negative char, which non-ASCII bytes can be.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The loader's name rule: exact, whole name ignoring case, or last segment ignoring case.
bool Holds(const Engine::BundleBuilder& b, const std::string& name) {
  // For an asset "ui/Icon", the names "ui/icon" and "icon" both match. For "a/ui/Icon", "ui/icon"
  // does not: a partial path is neither the whole name nor the last segment.
  return std::any_of(b.assets().begin(), b.assets().end(), [&name](const Engine::EncodedAsset& a) {
    if (a.name == name || EqualsIgnoreCase(a.name, name)) return true;
    const size_t slash = a.name.find_last_of('/');
    return slash != std::string::npos && EqualsIgnoreCase(std::string_view(a.name).substr(slash + 1), name);
  });
}

// What content.json adds to the build: fonts and further atlases for the catalog, and the names of
// the bundles to flag as persistent.
struct Manifest {
  std::vector<QuonCore::Resource::FontInfo> fontInfos;
  std::vector<QuonCore::Resource::SpriteAtlasInfo> spriteAtlasInfos;
  std::set<std::string> persistent;
};

std::optional<Manifest> ReadManifest(const std::string& path, std::string& error) {
  Manifest m;
  std::error_code ec;
  // A missing manifest is a valid, empty one; an empty optional is kept for a file that exists but
  // cannot be used.
  if (!fs::exists(path, ec)) return m;
  auto bytes = Engine::ReadWholeFile(path, &error);
  if (!bytes) return std::nullopt;
  auto v = Engine::AssetSource::ParseJson({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, &error);
  if (!v || v->kind() != Engine::SerializedValue::Kind::Object) {
    // Valid JSON of another kind, such as an array, leaves no parser message, so one is supplied
    // here.
    if (error.empty()) error = "not a JSON object";
    return std::nullopt;
  }
  for (const auto& f : (*v)["fontInfos"].items()) m.fontInfos.push_back({f["path"].AsString(), f["lang"].AsString()});
  for (const auto& a : (*v)["spriteAtlasInfos"].items()) {
    m.spriteAtlasInfos.push_back({a["path"].AsString(), a["name"].AsString(), a["lang"].AsString()});
  }
  for (const auto& p : (*v)["persistent"].items()) m.persistent.insert(p.AsString());
  return m;
}

// Orders the bundles so each comes after everything it needs; fails on a cycle.
bool DependencyClosure(const std::vector<std::string>& names,
                       const std::map<std::string, std::vector<std::string>>& direct,
                       std::map<std::string, std::vector<std::string>>& closure, std::string& error) {
  // Depth-first walk that appends a bundle once its dependencies are in `order`. If A needs B and
  // B needs C, `order` is C, B, A and the closure of A is C, B. `direct` must have an entry for
  // each bundle reached, because at() throws on an unknown name.
  std::map<std::string, int> state;  // 1 visiting, 2 done
  std::vector<std::string> order;
  std::function<bool(const std::string&, std::vector<std::string>&)> visit = [&](const std::string& n,
                                                                                 std::vector<std::string>& path) {
    if (state[n] == 2) return true;
    // Meeting a bundle that is still being visited closes a loop. With A needing B and B needing
    // A, the message lists "A B A"; bundles that merely led into the loop are listed before it.
    if (state[n] == 1) {
      error = "dependency cycle:";
      for (const auto& p : path) error += " " + p;
      error += " " + n;
      return false;
    }
    state[n] = 1;
    path.push_back(n);
    for (const auto& d : direct.at(n)) {
      if (!visit(d, path)) return false;
    }
    path.pop_back();
    state[n] = 2;
    order.push_back(n);
    return true;
  };
  for (const auto& n : names) {
    std::vector<std::string> path;
    if (!visit(n, path)) return false;
  }
  // The closure of each bundle, listed in the global dependencies-first order.
  std::map<std::string, std::set<std::string>> reach;
  // Going through `order` means reach[d] is complete before a bundle that needs d copies it, so
  // one pass is enough. Inserting into the map through reach[d] leaves the reference `r` valid.
  for (const auto& n : order) {
    auto& r = reach[n];
    for (const auto& d : direct.at(n)) {
      r.insert(d);
      r.insert(reach[d].begin(), reach[d].end());
    }
  }
  for (const auto& n : names) {
    auto& list = closure[n];
    // The sets in `reach` are sorted by name, so the list is filled by walking `order` instead,
    // which keeps dependencies ahead of the bundles that need them.
    for (const auto& o : order) {
      if (reach[n].count(o)) list.push_back(o);
    }
  }
  return true;
}

int Build(const std::string& src, const std::string& out, const std::string& name, const std::string& list,
          const std::string& signingKey) {
  std::error_code ec;
  if (!fs::is_directory(src, ec)) return Fail(src + ": not a folder");
  // One direct sub-folder with the bundle extension is enough to make `src` a content folder.
  bool content = false;
  for (fs::directory_iterator it(src, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && it->path().extension() == ResourceDefine::EXT_ASSETBUNDLE) content = true;
  }
  std::string error;
  if (!signingKey.empty() && list.empty()) return Fail("--sign signs the content list: it needs --list");
  std::string pem;
  if (!signingKey.empty()) {
    auto bytes = Engine::ReadWholeFile(signingKey, &error);
    if (!bytes) return Fail(signingKey + ": " + error);
    pem.assign(bytes->begin(), bytes->end());
    // A key that cannot sign is refused before anything is built.
    if (!PatchSignature::PublicKeyHex(pem, error)) return Fail(signingKey + ": " + error);
  }
  // Giving --name selects the single-bundle build even for a content folder. A content list is
  // refused in that mode, since it is made from the names that a content build reports.
  if (!(content && name.empty())) {
    if (!list.empty()) return Fail("--list needs a content folder");
    return BuildBundle(src, out, name, error) ? 0 : Fail(error);
  }
  std::vector<std::string> built;
  if (!BuildContent(src, out, error, &built)) return Fail(error);
  if (!list.empty() && !WriteContentList(out, built, list, error, pem)) return Fail(list + ": " + error);
  return 0;
}

int List(const std::string& path) {
  std::string error;
  auto bytes = Engine::ReadWholeFile(path, &error);
  // A failed read and a failed parse both end as a null image with the reason in `error`, so one
  // test covers them.
  auto image = bytes ? Engine::BundleFile::Read(std::move(*bytes), &error) : nullptr;
  if (!image) return Fail(path + ": " + error);
  std::printf("bundle %s, version %u, %zu assets\n", image->bundleName.c_str(),
              static_cast<unsigned>(Engine::BundleFile::kVersion), image->entries.size());
  for (const auto& e : image->entries) {
    std::string kind = Engine::AssetKindName(e.kind);
    if (e.kind == Engine::AssetKind::Serialized) {
      // Serialized assets also show their type, as "kind:type". If the payload cannot be decoded
      // the line still appears, with the kind alone.
      if (auto parts = Engine::AssetPayload::DecodeSerialized(image->Payload(e))) kind += ":" + parts->typeName;
    }
    std::printf("%s\t%s\t%llu\t%08x\n", e.name.c_str(), kind.c_str(), static_cast<unsigned long long>(e.length), e.crc);
  }
  return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the listing");
}

}  // namespace

// Packs a single folder without the cross-bundle checks, bundle table or catalog of a content
// build. The stored name falls back to the last segment of the output path: "out/a.bundle" is
// stored as "a.bundle".
bool BuildBundle(const std::string& srcDir, const std::string& outFile, const std::string& bundleName,
                 std::string& error) {
  if (!ContentCheck::Folder(srcDir, error)) return false;
  Engine::BundleBuilder builder(bundleName.empty() ? fs::path(outFile).filename().string() : bundleName);
  return builder.AddFolder(srcDir, &error) && builder.WriteTo(outFile, &error);
}

bool BuildContent(const std::string& srcDir, const std::string& outDir, std::string& error,
                  std::vector<std::string>* built) {
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(srcDir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && it->path().extension() == ResourceDefine::EXT_ASSETBUNDLE) {
      // is_directory follows links, so a linked folder gets this far; CheckInside then returns a
      // reason for refusal, or an empty string when there is none.
      if (it->is_symlink(ec)) {
        error = Engine::SourceTree::CheckInside(srcDir, it->path());
        if (!error.empty()) return false;
      }
      names.push_back(it->path().filename().string());
    }
  }
  if (ec) {
    error = srcDir + ": " + ec.message();
    return false;
  }
  // Directory order is unspecified. Sorting makes the indices in the bundle table depend on the
  // names alone, so the same sources give the same table on each machine.
  std::sort(names.begin(), names.end());
  if (!ContentCheck::Folder(srcDir, error)) return false;
  // Both files are written into the output folder after the content bundles, so a source folder of
  // the same name would have its bundle overwritten.
  for (const auto& reserved : {ResourceDefine::BUNDLE_BUNDLE_INFO, ResourceDefine::BUNDLE_RESOURCE_INFO}) {
    if (std::find(names.begin(), names.end(), reserved) != names.end()) {
      error = reserved + " is written by the build; it cannot be a source folder";
      return false;
    }
  }
  auto manifest = ReadManifest((fs::path(srcDir) / kContentManifest).string(), error);
  if (!manifest) {
    error = std::string(kContentManifest) + ": " + error;
    return false;
  }

  // All builders are filled before references are checked, because a bundle may refer to one that
  // comes later in name order.
  std::map<std::string, Engine::BundleBuilder> builders;
  for (const auto& n : names) {
    auto [it, inserted] = builders.emplace(n, Engine::BundleBuilder(n));
    if (!it->second.AddFolder((fs::path(srcDir) / n).string(), &error)) {
      error = n + "/" + error;
      return false;
    }
  }
  // Every reference to another bundle must name one of ours and an asset it holds.
  std::map<std::string, std::vector<std::string>> direct;
  for (const auto& [n, b] : builders) {
    for (const auto& a : b.assets()) {
      for (const auto& r : a.references) {
        // An empty bundle name, or this bundle's own, does not cross a bundle boundary and adds
        // nothing to check here.
        if (r.bundle.empty() || r.bundle == n) continue;
        auto target = builders.find(r.bundle);
        if (target == builders.end()) {
          error = n + "/" + a.name + ": refers to the bundle " + r.bundle + ", which the content does not have";
          return false;
        }
        if (!Holds(target->second, r.asset)) {
          error = n + "/" + a.name + ": refers to \"" + r.asset + "\", which " + r.bundle + " does not hold";
          return false;
        }
      }
    }
    direct[n] = b.ReferencedBundles();
  }
  std::map<std::string, std::vector<std::string>> closure;
  if (!DependencyClosure(names, direct, closure, error)) return false;

  // A bundle's index is its position in this table. With the bundles a and b, a is 0, b is 1 and
  // the catalog bundle is 2. The bundle that stores the table has no entry in it.
  std::vector<std::string> table = names;
  table.push_back(ResourceDefine::BUNDLE_RESOURCE_INFO);
  auto indexOf = [&table](const std::string& n) {
    // A name not in the table would yield table.size(), one past the last valid index. The lookups
    // below use only table entries and their closures, which hold content bundles.
    return static_cast<int32_t>(std::find(table.begin(), table.end(), n) - table.begin());
  };
  std::vector<AssetBundleRef> refs;
  for (const auto& n : table) {
    AssetBundleRef r;
    r.bundleName = n;
    r.bundleIndex = indexOf(n);
    r.persistFlag = manifest->persistent.count(n) > 0;
    // Dependencies keep their dependencies-first order, not index order: if bundle 0 needs 1 and 1
    // needs 2, bundle 0 gets {2, 1}. The catalog bundle has no closure entry, so the lookup
    // creates an empty one and its array stays empty.
    for (const auto& d : closure[n]) r.dependArray.push_back(indexOf(d));
    refs.push_back(std::move(r));
  }

  // The catalog: every asset below the loadable root, by its path after that root.
  ResourceInfo catalog;
  std::map<std::string, std::string> owner;
  const std::string& root = AssetBundleMgr::RES_PATH;
  for (const auto& [n, b] : builders) {
    for (const auto& a : b.assets()) {
      // Assets outside the root are still packed but get no catalog entry; other assets can refer
      // to them. A name equal to the root is skipped because it would leave an empty path.
      if (a.name.compare(0, root.size(), root) != 0 || a.name.size() == root.size()) continue;
      const std::string fullPath = a.name.substr(root.size());
      // Paths must be unique across the whole content, since the catalog maps a path to one
      // bundle. `owner` remembers the first holder so that the message can name both.
      if (auto [it, fresh] = owner.emplace(fullPath, n); !fresh) {
        error = "the path " + fullPath + " is in both " + it->second + " and " + n;
        return false;
      }
      catalog.prefabInfos.push_back({fullPath, n, a.name});
      if (a.kind != Engine::AssetKind::Serialized) continue;
      auto parts = Engine::AssetPayload::DecodeSerialized(a.payload);
      if (parts && parts->typeName == Engine::AssetTypes::kSpriteAtlas) {
        // The atlas is listed under the object's own name if it has one, otherwise under a name
        // derived from the asset's.
        const std::string atlasName =
            parts->objectName.empty() ? Engine::AssetPayload::DefaultObjectName(a.name) : parts->objectName;
        catalog.spriteAtlasInfos.push_back({fullPath, atlasName, parts->fields["lang"].AsString()});
      }
    }
  }
  catalog.fontInfos = manifest->fontInfos;
  catalog.spriteAtlasInfos.insert(catalog.spriteAtlasInfos.end(), manifest->spriteAtlasInfos.begin(),
                                  manifest->spriteAtlasInfos.end());

  // The first write of the build: a bad reference, a cycle or a duplicate path has already
  // returned with the output folder untouched.
  fs::create_directories(outDir, ec);
  for (const auto& [n, b] : builders) {
    if (!b.WriteTo((fs::path(outDir) / n).string(), &error)) return false;
  }
  Engine::BundleBuilder info(ResourceDefine::BUNDLE_BUNDLE_INFO);
  info.Add(Engine::AssetSource::FromSerialized(ResourceDefine::ASSET_BUNDLE_INFO, BundleInfo::kTypeName, "",
                                               BundleInfo::ToFields(refs)));
  Engine::BundleBuilder resources(ResourceDefine::BUNDLE_RESOURCE_INFO);
  resources.Add(Engine::AssetSource::FromSerialized(ResourceDefine::ASSET_RESOURCE_INFO, ResourceInfo::kTypeName, "",
                                                    catalog.ToFields()));
  if (!info.WriteTo((fs::path(outDir) / ResourceDefine::BUNDLE_BUNDLE_INFO).string(), &error) ||
      !resources.WriteTo((fs::path(outDir) / ResourceDefine::BUNDLE_RESOURCE_INFO).string(), &error)) {
    return false;
  }
  // Filled only after all the files are written. The two generated bundles are appended last, so
  // the list is sorted again to restore name order.
  if (built) {
    built->clear();
    for (const auto& [n, b] : builders) built->push_back(n);
    built->push_back(ResourceDefine::BUNDLE_BUNDLE_INFO);
    built->push_back(ResourceDefine::BUNDLE_RESOURCE_INFO);
    std::sort(built->begin(), built->end());
  }
  return true;
}

bool WriteContentList(const std::string& outDir, const std::vector<std::string>& names, const std::string& listFile,
                      std::string& error, const std::string& signingKeyPem) {
  std::string text;
  for (const auto& n : names) {
    // The digest and size come from the file as it lies on disk, not from the builder. A line
    // looks like "AssetBundle/a.bundle,DIGEST,1024", and lines follow the order of `names`.
    auto bytes = Engine::ReadWholeFile((fs::path(outDir) / n).string(), &error);
    if (!bytes) return false;
    const std::string hex = QuonCore::MD5::ToHex(QuonCore::MD5::Compute(*bytes), true);
    text += "AssetBundle/" + n + "," + hex + "," + std::to_string(bytes->size()) + "\r\n";
  }
  // Signing comes after the last line is added, because the signature is made over the complete
  // text; a later change to the text would no longer match it.
  if (!signingKeyPem.empty()) {
    auto signedText = PatchSignature::SignContentList(signingKeyPem, text, error);
    if (!signedText) return false;
    text = std::move(*signedText);
  }
  std::error_code ec;
  const auto parent = fs::path(listFile).parent_path();
  // A bare file name such as "list.txt" has an empty parent path and needs no folder.
  if (!parent.empty()) fs::create_directories(parent, ec);
  return Engine::WriteFileReplacing(listFile, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                                    error);
}

void AddBundleCommand(CLI::App& quon) {
  CLI::App* bundle = AddCommand(quon, "bundle", "the content bundle tool");
  bundle->require_subcommand(1);

  CLI::App* build = AddCommand(*bundle, "build", "build content bundles");
  build->footer(
      "SRC_DIR holding folders named *.bundle: build the whole content into the folder OUT (every\n"
      "bundle, " +
      ResourceDefine::BUNDLE_BUNDLE_INFO + ", " + ResourceDefine::BUNDLE_RESOURCE_INFO +
      "); otherwise pack SRC_DIR into the bundle file OUT.");
  struct Options {
    std::string src, out, name, list, signingKey;
  };
  // Option targets must outlive this function: the parser writes to them later, and the callback's
  // copy of the pointer keeps them alive until it has run.
  auto o = std::make_shared<Options>();
  build->add_option("SRC_DIR", o->src, "the content folder, or the folder of one bundle")->required();
  build->add_option("OUT", o->out, "the content's folder, or the bundle file")->required();
  build->add_option("--name", o->name, "store the single bundle under NAME (default OUT's file name)")
      ->type_name("NAME");
  build
      ->add_option("--list", o->list,
                   "also write the content list of what was built (\"AssetBundle/NAME,MD5,SIZE\" lines, CR LF)")
      ->type_name("FILE");
  build
      ->add_option("--sign", o->signingKey,
                   "put first the signature line of the Ed25519 private key (PEM) in KEYFILE, which clients "
                   "built with publisher keys require")
      ->type_name("KEYFILE");
  OnRun(*build, [o] { return Build(o->src, o->out, o->name, o->list, o->signingKey); });

  CLI::App* ls = AddCommand(*bundle, "ls", "name, kind (type), length and crc of each asset, in stored order");
  auto path = std::make_shared<std::string>();
  ls->add_option("BUNDLE", *path)->required();
  OnRun(*ls, [path] { return List(*path); });
}

// Takes the same route as the real command line, so argument errors give the usage status here
// too.
int BundleCommand(const std::vector<std::string>& args) { return RunQuon("bundle", args); }

}  // namespace QuonApp
