/*
 * Reads, changes, compares and stores a JSON-like value tree, held in a variant whose alternatives
 * are reached by index. The codec writes each value as a tag byte followed by that kind's payload,
 * recursing into arrays and objects, and reads it back with the same layout; Decode accepts data
 * only when a single value fills it exactly. The accessors answer a value of the wrong kind with
 * the fallback, an empty result or null, so callers can read optional fields without testing for
 * them first.
 */
#include "SerializedValue.h"

#include <algorithm>
#include <cmath>

#include "ByteIO.h"
#include "engine/core/Object.h"

namespace Engine {

namespace {
// These numbers are the stored format: changing one makes existing data unreadable, and a new kind
// needs a tag here plus a case in both Write and Read. They are not the variant's indices: a bool
// uses two tags, so an integer has tag 3 but index 2.
enum Tag : uint8_t {
  kNull = 0,
  kFalse = 1,
  kTrue = 2,
  kInt = 3,
  kFloat = 4,
  kString = 5,
  kArray = 6,
  kObject = 7,
  kAssetRef = 8,
  kObjectRef = 9,
};

// operator[] returns a reference, so a missing key needs a null value that outlives the call.
const SerializedValue& NullValue() {
  static const SerializedValue null;
  return null;
}
const std::string& EmptyString() {
  static const std::string empty;
  return empty;
}
}  // namespace

class SerializedValueCodec {
 public:
  static void Write(const SerializedValue& v, ByteWriter& w) {
    auto text = [&w](const std::string& s) {
      w.VarUInt(s.size());
      w.Text(s);
    };
    switch (v.kind()) {
      case SerializedValue::Kind::Null: w.U8(kNull); break;
      case SerializedValue::Kind::Bool: w.U8(std::get<1>(v.value_) ? kTrue : kFalse); break;
      case SerializedValue::Kind::Int: {
        const int64_t i = std::get<2>(v.value_);
        w.U8(kInt);
        // Folds the sign into the lowest bit so small negative numbers stay small: 3 becomes 6 and
        // -3 becomes 5. For a negative i, i >> 63 is all ones, which flips every bit of the
        // doubled value.
        w.VarUInt((static_cast<uint64_t>(i) << 1) ^ static_cast<uint64_t>(i >> 63));  // zigzag
        break;
      }
      case SerializedValue::Kind::Float:
        w.U8(kFloat);
        w.F64(std::get<3>(v.value_));
        break;
      case SerializedValue::Kind::String:
        w.U8(kString);
        text(std::get<4>(v.value_));
        break;
      case SerializedValue::Kind::Array:
        w.U8(kArray);
        w.VarUInt(std::get<5>(v.value_).size());
        for (const auto& item : std::get<5>(v.value_)) Write(item, w);
        break;
      case SerializedValue::Kind::Object:
        w.U8(kObject);
        w.VarUInt(std::get<6>(v.value_).size());
        for (const auto& [key, item] : std::get<6>(v.value_)) {
          text(key);
          Write(item, w);
        }
        break;
      case SerializedValue::Kind::AssetRef:
        w.U8(kAssetRef);
        // Only the two names are stored, not the resolved target held beside them.
        text(std::get<7>(v.value_).bundle);
        text(std::get<7>(v.value_).asset);
        break;
      case SerializedValue::Kind::ObjectRef:
        w.U8(kObjectRef);
        text(std::get<8>(v.value_).path);
        text(std::get<8>(v.value_).component);
        break;
    }
  }

  // Counts are checked against the bytes left (every element takes at least one byte,
  // every member two) before anything is reserved.
  static bool Read(ByteReader& r, SerializedValue& out, int depth) {
    // Bounds the recursion so deeply nested data cannot exhaust the stack. The outermost value has
    // depth 0, so one nested exactly kMaxDepth levels down is still read.
    if (depth > SerializedValue::kMaxDepth) return false;
    auto text = [&r](std::string& s) {
      const uint64_t n = r.VarUInt();
      if (!r.ok() || n > r.remaining()) return false;
      s = r.String(n);
      return r.ok();
    };
    const uint8_t tag = r.U8();
    if (!r.ok()) return false;
    switch (tag) {
      case kNull: out = SerializedValue(); return true;
      case kFalse: out = SerializedValue::Bool(false); return true;
      case kTrue: out = SerializedValue::Bool(true); return true;
      case kInt: {
        const uint64_t z = r.VarUInt();
        // Undoes the zigzag: ~(z & 1) + 1 is 0 for even z and all ones for odd z, so 5 gives 2
        // with every bit flipped, which is -3.
        out = SerializedValue::Int(static_cast<int64_t>((z >> 1) ^ (~(z & 1) + 1)));
        // out may already be assigned when this returns false, so callers must use it only on
        // success.
        return r.ok();
      }
      case kFloat: out = SerializedValue::Float(r.F64()); return r.ok();
      case kString: {
        std::string s;
        if (!text(s)) return false;
        out = SerializedValue::String(std::move(s));
        return true;
      }
      case kArray: {
        const uint64_t n = r.VarUInt();
        if (!r.ok() || n > r.remaining()) return false;
        SerializedValue::Array items;
        items.reserve(static_cast<size_t>(n));
        for (uint64_t i = 0; i < n; ++i) {
          items.emplace_back();
          if (!Read(r, items.back(), depth + 1)) return false;
        }
        out = SerializedValue::MakeArray(std::move(items));
        return true;
      }
      case kObject: {
        const uint64_t n = r.VarUInt();
        // Halving the bytes left, rather than doubling n, keeps a huge count from overflowing the
        // test. With 7 bytes left, at most 3 members are accepted.
        if (!r.ok() || n > r.remaining() / 2) return false;
        SerializedValue::Members members;
        members.reserve(static_cast<size_t>(n));
        for (uint64_t i = 0; i < n; ++i) {
          members.emplace_back();
          if (!text(members.back().first) || !Read(r, members.back().second, depth + 1)) return false;
        }
        out = SerializedValue::MakeObject(std::move(members));
        return true;
      }
      case kAssetRef: {
        std::string bundle, asset;
        if (!text(bundle) || !text(asset)) return false;
        out = SerializedValue::Asset(std::move(bundle), std::move(asset));
        return true;
      }
      case kObjectRef: {
        std::string path, component;
        if (!text(path) || !text(component)) return false;
        out = SerializedValue::SceneObject(std::move(path), std::move(component));
        return true;
      }
      // The length of an unknown payload cannot be known, so nothing after it could be read either
      // and the whole decode fails.
      default: return false;
    }
  }

  // Compares structure strictly. Integer 1 and float 1.0 differ because their kinds do, and
  // objects with the same members in another order differ too. Asset references compare by name,
  // whatever their targets.
  static bool Equal(const SerializedValue& a, const SerializedValue& b) {
    if (a.kind() != b.kind()) return false;
    // The kinds already match, so b's reference is not null here or in the next line.
    if (auto* x = a.assetRef()) return x->bundle == b.assetRef()->bundle && x->asset == b.assetRef()->asset;
    if (auto* x = a.objectRef()) return x->path == b.objectRef()->path && x->component == b.objectRef()->component;
    if (a.kind() == SerializedValue::Kind::Array) {
      const auto &x = a.items(), &y = b.items();
      return std::equal(x.begin(), x.end(), y.begin(), y.end(), Equal);
    }
    if (a.kind() == SerializedValue::Kind::Object) {
      const auto &x = a.members(), &y = b.members();
      return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                        [](const auto& m, const auto& n) { return m.first == n.first && Equal(m.second, n.second); });
    }
    if (a.kind() == SerializedValue::Kind::Float) {
      const double x = std::get<3>(a.value_), y = std::get<3>(b.value_);
      // NaN counts as equal to NaN, unlike in plain floating-point comparison; otherwise a tree
      // holding one would not even equal its own copy.
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    switch (a.kind()) {
      case SerializedValue::Kind::Bool: return std::get<1>(a.value_) == std::get<1>(b.value_);
      case SerializedValue::Kind::Int: return std::get<2>(a.value_) == std::get<2>(b.value_);
      case SerializedValue::Kind::String: return std::get<4>(a.value_) == std::get<4>(b.value_);
      default: return true;  // null
    }
  }
};

// Only a real bool counts: an integer 1 gives the fallback.
bool SerializedValue::AsBool(bool fallback) const {
  if (auto* b = std::get_if<1>(&value_)) return *b;
  return fallback;
}

int64_t SerializedValue::AsInt(int64_t fallback) const {
  if (auto* i = std::get_if<2>(&value_)) return *i;
  if (auto* d = std::get_if<3>(&value_)) {
    // Out-of-range floats would be undefined to convert.
    if (std::isfinite(*d) && *d >= -9.2e18 && *d <= 9.2e18) return static_cast<int64_t>(*d);
  }
  return fallback;
}

double SerializedValue::AsFloat(double fallback) const {
  if (auto* d = std::get_if<3>(&value_)) return *d;
  if (auto* i = std::get_if<2>(&value_)) return static_cast<double>(*i);
  return fallback;
}

float SerializedValue::AsFiniteFloat(float fallback) const {
  const double d = AsFloat(fallback);
  return std::isfinite(d) ? static_cast<float>(d) : fallback;
}

// The reference points into this value, or at a shared empty string, so it must not be kept past a
// change to the value.
const std::string& SerializedValue::AsString() const {
  if (auto* s = std::get_if<4>(&value_)) return *s;
  return EmptyString();
}

// Returns a copy, since the fallback is only a view and may refer to a temporary.
std::string SerializedValue::AsString(std::string_view fallback) const {
  if (auto* s = std::get_if<4>(&value_)) return *s;
  return std::string(fallback);
}

Vector2 SerializedValue::AsVector2(Vector2 fallback) const {
  const auto& a = items();
  // items() is empty for anything but an array, so this also covers values of the wrong kind.
  // Elements past the second are ignored.
  if (a.size() < 2) return fallback;
  return {static_cast<float>(a[0].AsFloat(fallback.x)), static_cast<float>(a[1].AsFloat(fallback.y))};
}

// The fallback works per component once there are three elements: [5, "x", 3] with fallback (1, 1,
// 1) gives (5, 1, 3). A shorter array gives the whole fallback.
Vector3 SerializedValue::AsVector3(Vector3 fallback) const {
  const auto& a = items();
  if (a.size() < 3) return fallback;
  return {static_cast<float>(a[0].AsFloat(fallback.x)), static_cast<float>(a[1].AsFloat(fallback.y)),
          static_cast<float>(a[2].AsFloat(fallback.z))};
}

const SerializedValue::Array& SerializedValue::items() const {
  static const Array empty;
  if (auto* a = std::get_if<5>(&value_)) return *a;
  return empty;
}

const SerializedValue::Members& SerializedValue::members() const {
  static const Members empty;
  if (auto* m = std::get_if<6>(&value_)) return *m;
  return empty;
}

// A linear search in stored order; the first of two equal keys wins. The pointer is into the
// member list, so adding a member may invalidate it.
const SerializedValue* SerializedValue::Find(std::string_view key) const {
  if (auto* m = std::get_if<6>(&value_)) {
    for (const auto& [k, v] : *m) {
      if (k == key) return &v;
    }
  }
  return nullptr;
}

// Lookups can be chained: if "a" is missing, v["a"]["b"] searches the null value and gives null
// again.
const SerializedValue& SerializedValue::operator[](std::string_view key) const {
  const SerializedValue* v = Find(key);
  return v ? *v : NullValue();
}

// Null both for a value of another kind and for a reference whose target is not set.
std::shared_ptr<Engine::Object> SerializedValue::asset() const {
  auto* r = assetRef();
  return r ? r->target : nullptr;
}

// A null value turns into an object first, while a value that cannot hold members is left
// unchanged. An existing key keeps its position and a new one goes to the end, which matters
// because encoding and equality both follow member order.
void SerializedValue::Set(std::string key, SerializedValue value) {
  if (IsNull()) value_ = Members{};
  auto* m = mutableMembers();
  if (!m) return;
  for (auto& kv : *m) {
    if (kv.first == key) {
      kv.second = std::move(value);
      return;
    }
  }
  m->emplace_back(std::move(key), std::move(value));
}

void SerializedValue::Encode(std::vector<uint8_t>& out) const {
  ByteWriter w(out);
  SerializedValueCodec::Write(*this, w);
}

std::optional<SerializedValue> SerializedValue::Decode(std::span<const uint8_t> data) {
  ByteReader r(data);
  SerializedValue v;
  // Leftover bytes are refused, so two values written back to back do not decode as the first one.
  if (!SerializedValueCodec::Read(r, v, 0) || !r.ok() || !r.AtEnd()) return std::nullopt;
  return v;
}

bool operator==(const SerializedValue& a, const SerializedValue& b) { return SerializedValueCodec::Equal(a, b); }

}  // namespace Engine
