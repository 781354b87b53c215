/*
 * Turns the text of an update configuration into an UpdateJSON value and looks up entries in it.
 * Parse rejects only text that is not a JSON object; each field is then read on its own, so one
 * bad value does not spoil the others. The ordered JSON type keeps the document's key order, which
 * the backup server list depends on.
 */
#include "UpdateJSON.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

std::string Text(const Json& doc, const char* key) {
  auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The number's own text read as a 32-bit integer, so 7 and 7.0 differ and an
// oversized value is refused rather than wrapped.
std::optional<int32_t> Version(const Json& doc) {
  auto it = doc.find("version");
  if (it == doc.end() || !it->is_number()) return std::nullopt;
  const std::string text = it->dump();
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "7.0" stops at the point, short of the end, and 3000000000 sets `ec`; both give none. 1e3 also
  // gives none, as it is dumped as "1000.0".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<UpdateJSON> UpdateJSON::Parse(const std::string& text) {
  // With exceptions turned off, a syntax error comes back as a discarded value.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  UpdateJSON out;
  out.product = Text(doc, "product");
  out.version = Version(doc);
  out.appversion = Text(doc, "appversion");
  out.appversionforce = Text(doc, "appversionforce");
  out.urlappinfo = Text(doc, "urlappinfo");
  out.urlupdate = Text(doc, "urlupdate");
  out.urlpatch = Text(doc, "urlpatch");
  out.urlnotice = Text(doc, "urlnotice");
  out.urltempnotice = Text(doc, "urltempnotice");
  out.urlupdatenotice = Text(doc, "urlupdatenotice");
  out.urltempcode = Text(doc, "urltempcode");
  out.urlmaskworkversion = Text(doc, "urlmaskworkversion");
  out.urlagreementversion = Text(doc, "urlagreementversion");
  out.urlagreement = Text(doc, "urlagreement");
  out.urlprivacyversion = Text(doc, "urlprivacyversion");
  out.urlprivacy = Text(doc, "urlprivacy");
  out.urlserver = Text(doc, "urlserver");
  out.urlvideo = Text(doc, "urlvideo");
  out.urlresroot = Text(doc, "urlresroot");
  if (auto it = doc.find("backupserver"); it != doc.end() && it->is_object()) {
    for (const auto& [key, value] : it->items()) {
      std::vector<std::string> replacements;
      if (value.is_array()) {
        for (const auto& r : value) {
          if (r.is_string()) replacements.push_back(r.get<std::string>());
        }
      }
      // A key whose value is not an array is still kept, with no replacements.
      out.backupserver.emplace_back(key, std::move(replacements));
    }
  }
  if (auto it = doc.find("urlassetinfo"); it != doc.end() && it->is_object()) {
    for (const auto& [key, value] : it->items()) {
      if (value.is_string()) out.urlassetresinfo.emplace_back(key, value.get<std::string>());
    }
  }
  return out;
}

// The pointer refers into this object's own list, so it is valid only while that list is
// unchanged.
const std::string* UpdateJSON::FindAssetInfo(const std::string& key) const {
  for (const auto& [k, v] : urlassetresinfo) {
    if (k == key) return &v;
  }
  return nullptr;
}
