// Bundle files from outside bytes: the container reader, the asset payload decoders
// behind it (reached through a valid container around the fuzzer's bytes), the field
// tree codec, and the source readers the builder and the built-in loader use.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/AnimationClip.h"
#include "engine/assets/Asset.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetPayload.h"
#include "engine/assets/AssetSource.h"
#include "engine/assets/BundleFile.h"
#include "engine/assets/SerializedValue.h"
#include "engine/core/Log.h"

using namespace Engine;

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Every asset of an open bundle can be asked for; then it is closed and freed.
void LoadAll(std::shared_ptr<AssetBundle> bundle) {
  if (!bundle) return;
  for (const auto& name : bundle->GetAllAssetNames()) {
    auto a = bundle->LoadAsset(name);
    if (a) Check(bundle->LoadAsset(name) == a);
  }
  bundle->Close(true);
  AssetRegistry::Clear();
}

// A file the reader accepted is rewritten by the writer into one it reads the same.
void RoundTrip(const BundleFile::Image& image) {
  std::vector<EncodedAsset> assets;
  for (const auto& e : image.entries) {
    const auto p = image.Payload(e);
    assets.push_back({e.name, e.kind, Bytes(p.begin(), p.end()), {}});
  }
  auto again = BundleFile::Write(image.bundleName, assets);
  Check(again.has_value());
  auto reread = BundleFile::Read(std::move(*again));
  Check(reread && reread->entries.size() == image.entries.size());
  for (size_t i = 0; i < image.entries.size(); ++i) {
    const auto a = image.Payload(image.entries[i]), b = reread->Payload(reread->entries[i]);
    Check(reread->entries[i].name == image.entries[i].name && a.size() == b.size() &&
          std::equal(a.begin(), a.end(), b.begin()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Log::SetConsoleEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 4;
  const Bytes in(data + 1, data + size);
  switch (mode) {
    case 0: {
      if (auto image = BundleFile::Read(in)) {
        RoundTrip(*image);
        LoadAll(AssetBundle::OpenFromMemory(in));
      }
      break;
    }
    case 1: {
      // The same bytes as a payload of every kind, inside a container that verifies.
      std::vector<EncodedAsset> assets;
      for (uint8_t kind = 1; kind <= 4; ++kind) {
        assets.push_back({"asset" + std::to_string(kind), static_cast<AssetKind>(kind), in, {}});
      }
      auto file = BundleFile::Write("fuzz.bundle", assets);
      Check(file.has_value());
      auto bundle = AssetBundle::OpenFromMemory(std::move(*file));
      Check(bundle != nullptr);
      LoadAll(bundle);
      break;
    }
    case 2: {
      if (auto v = SerializedValue::Decode(in)) {
        Bytes again;
        v->Encode(again);
        Check(again == in);  // the encoding is canonical
      }
      break;
    }
    default: {
      static const char* const kNames[] = {"a.json", "a.prefab", "a.wav", "a.ktx", "a.ppm", "a.pgm", "a.anim"};
      if (in.empty()) break;
      // The first byte picks the kind of source file; the rest is its content.
      const std::string name = kNames[in[0] % 7];
      const std::span<const uint8_t> content(in.data() + 1, in.size() - 1);
      std::string error;
      if (auto encoded = AssetSource::FromFile(name, content, &error)) {
        auto asset = AssetPayload::Decode(encoded->name, encoded->kind, encoded->payload, nullptr, &error);
        // A clip that loads can be sampled anywhere.
        if (auto clip = std::dynamic_pointer_cast<AnimationClip>(asset)) {
          for (double t : {-1e30, -1.0, 0.0, 0.37, 1.0, 1e6, 1e30}) {
            const float at = clip->SampleTime(t);
            for (const auto& c : clip->curves) (void)c.curve.Evaluate(at);
          }
        }
      }
      AssetRegistry::Clear();
      break;
    }
  }
  return 0;
}
