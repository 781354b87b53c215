#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Asset.h"
#include "SerializedValue.h"

namespace Engine {

// A stored data record of a named type: its fields as a tree, and, when a class was
// registered for the type, that class's own members read from them. Loading makes the
// registered class (so a cast to it works) or, for an unregistered type, a plain
// DataAsset. Main thread only, except the registry (any thread).
class DataAsset : public Asset {
 public:
  using Factory = std::function<std::shared_ptr<DataAsset>()>;

  DataAsset() = default;

  const std::string& typeName() const { return typeName_; }
  const SerializedValue& fields() const { return fields_; }

  // Registers (or replaces) the class made for a type name.
  static void RegisterType(const std::string& typeName, Factory factory);
  template <typename T>
  static void RegisterType(const std::string& typeName) {
    RegisterType(typeName, [] { return std::static_pointer_cast<DataAsset>(std::make_shared<T>()); });
  }
  static bool IsRegistered(std::string_view typeName);

  // Makes the asset of that type from its fields: the registered class after its
  // Deserialize, or a plain DataAsset.
  static std::shared_ptr<DataAsset> Create(std::string name, std::string typeName, SerializedValue fields);

 protected:
  // Reads the class's members from the fields; called once by Create. Must not throw
  // for odd input: missing or mistyped fields read as empty values.
  virtual void Deserialize(const SerializedValue& fields) { (void)fields; }
  void ReleaseData() override { fields_ = SerializedValue(); }

 private:
  std::string typeName_;
  SerializedValue fields_;
};

}  // namespace Engine
