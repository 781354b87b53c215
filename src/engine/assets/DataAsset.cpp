/*
 * Keeps a process-wide table from type names to factories and uses it to make data assets. Every
 * access to the table holds g_mutex.
 */
#include "DataAsset.h"

#include <map>
#include <mutex>

namespace Engine {

namespace {
std::mutex g_mutex;
std::map<std::string, DataAsset::Factory, std::less<>>& Factories() {
  static std::map<std::string, DataAsset::Factory, std::less<>> f;
  return f;
}
}  // namespace

void DataAsset::RegisterType(const std::string& typeName, Factory factory) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // An empty factory removes the type instead of storing something that cannot be called.
  if (factory) {
    Factories()[typeName] = std::move(factory);
  } else {
    Factories().erase(typeName);
  }
}

bool DataAsset::IsRegistered(std::string_view typeName) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Factories().find(typeName) != Factories().end();
}

std::shared_ptr<DataAsset> DataAsset::Create(std::string name, std::string typeName, SerializedValue fields) {
  Factory factory;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Factories().find(typeName);
    // The factory is copied so that it runs after the lock is released; one that calls
    // RegisterType would otherwise deadlock.
    if (it != Factories().end()) factory = it->second;
  }
  std::shared_ptr<DataAsset> asset = factory ? factory() : nullptr;
  if (!asset) asset = std::make_shared<DataAsset>();
  asset->set_name(std::move(name));
  asset->typeName_ = std::move(typeName);
  asset->fields_ = std::move(fields);
  // Runs last, so an override already sees the name, type name and fields.
  asset->Deserialize(asset->fields_);
  return asset;
}

}  // namespace Engine
