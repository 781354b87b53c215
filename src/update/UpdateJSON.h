#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The parsed view of an update configuration ("update.json", local or remote). A key
// that is absent or holds another JSON type leaves its field empty (an empty text, an
// empty map, no version). Plain value type; any thread.
struct UpdateJSON {
  using TextMap = std::vector<std::pair<std::string, std::string>>;
  using BackupMap = std::vector<std::pair<std::string, std::vector<std::string>>>;

  std::string product;
  // Parsed from the number's text; none when absent, not a number, not an integer or
  // outside 32 bits.
  std::optional<int32_t> version;
  std::string appversion;
  std::string appversionforce;
  std::string urlappinfo;
  std::string urlupdate;
  std::string urlpatch;
  std::string urlnotice;
  std::string urltempnotice;
  std::string urlupdatenotice;
  std::string urltempcode;
  std::string urlmaskworkversion;
  std::string urlagreementversion;
  std::string urlagreement;
  std::string urlprivacyversion;
  std::string urlprivacy;
  std::string urlserver;
  std::string urlvideo;
  // Key order of the document is kept: backups are tried in that order.
  BackupMap backupserver;
  std::string urlresroot;
  // From "urlassetinfo"; only string values are taken.
  TextMap urlassetresinfo;

  // None when the text is not JSON or not a JSON object.
  static std::optional<UpdateJSON> Parse(const std::string& text);

  // The content version, 0 when none was given.
  int32_t versionOrZero() const { return version.value_or(0); }
  // The entry of urlassetresinfo for `key`, or none.
  const std::string* FindAssetInfo(const std::string& key) const;
};
