/*
 * Feeds literal documents to UpdateJSON::Parse and compares the fields that come back. Text that
 * is not a JSON object gives no result at all, while a member of the wrong type leaves just its
 * own field empty and the rest is still read. The expected maps are written in the document's
 * order, not sorted.
 */
#include <gtest/gtest.h>

#include "update/UpdateJSON.h"

namespace {

struct VersionCase {
  const char* doc;
  std::optional<int32_t> version;
};

}  // namespace

TEST(UpdateJSON, VersionIsReadFromTheNumbersTextAndOnlyWhenItIsA32BitInteger) {
  // 2147483647 is the largest int32_t, so the row one above it must give nullopt rather than wrap
  // to a negative number.
  const VersionCase cases[] = {
      {R"({"version": 7})", 7},
      {R"({"version": -3})", -3},
      {R"({"version": 2147483647})", 2147483647},
      {R"({"version": 2147483648})", std::nullopt},
      {R"({"version": 7.5})", std::nullopt},
      {R"({"version": "7"})", std::nullopt},
      {R"({"version": null})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = UpdateJSON::Parse(c.doc);
    // A missing or unusable version is not a parse failure; even {} has to give an object.
    ASSERT_TRUE(parsed) << c.doc;
    EXPECT_EQ(parsed->version, c.version) << c.doc;
  }
}

TEST(UpdateJSON, AWrongTypeLeavesTheFieldEmptyAndANonObjectIsRefused) {
  auto parsed = UpdateJSON::Parse(
      R"({"product": 5, "urlupdate": "http://a/$OS/update.json", "urlpatch": ["x"], "appversionforce": true,
          "backupserver": "nope", "urlassetinfo": 3, "unknown": {"kept": 1}})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->product, "");
  EXPECT_EQ(parsed->urlupdate, "http://a/$OS/update.json");
  EXPECT_EQ(parsed->urlpatch, "");
  EXPECT_EQ(parsed->appversionforce, "");
  EXPECT_TRUE(parsed->backupserver.empty());
  // The document's key is urlassetinfo, but the field it fills is urlassetresinfo.
  EXPECT_TRUE(parsed->urlassetresinfo.empty());

  for (const char* text : {"[1, 2]", "\"text\"", "42", "{not json", ""}) {
    EXPECT_FALSE(UpdateJSON::Parse(text)) << text;
  }
}

TEST(UpdateJSON, MapsKeepTheDocumentsOrderAndTakeOnlyTexts) {
  auto parsed = UpdateJSON::Parse(R"({
      "backupserver": {"zhost": ["r1", 2, "r2"], "ahost": [], "mhost": "notalist"},
      "urlassetinfo": {"1.3_mini": "http://list/13", "1.2": 12, "1.1": "http://list/11"}})");
  ASSERT_TRUE(parsed);
  // A number inside a host list is dropped alone, and a host whose value is no list keeps its key
  // with an empty list.
  const UpdateJSON::BackupMap backups = {{"zhost", {"r1", "r2"}}, {"ahost", {}}, {"mhost", {}}};
  EXPECT_EQ(parsed->backupserver, backups);
  // Here the entry with a number disappears whole, so FindAssetInfo gives null for 1.2.
  const UpdateJSON::TextMap lists = {{"1.3_mini", "http://list/13"}, {"1.1", "http://list/11"}};
  EXPECT_EQ(parsed->urlassetresinfo, lists);
  ASSERT_NE(parsed->FindAssetInfo("1.1"), nullptr);
  EXPECT_EQ(*parsed->FindAssetInfo("1.1"), "http://list/11");
  EXPECT_EQ(parsed->FindAssetInfo("1.2"), nullptr);
}
