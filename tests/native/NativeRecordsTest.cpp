/*
 * Checks the JSON records exchanged with the plugin, both the parsing into typed structs and the
 * writing of parameters. A wrong type rejects the whole record, while missing, null and unknown
 * keys are tolerated.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "native/NativeRecords.h"

using namespace QuonCore::Native;

TEST(NativeRecordsTest, MalformedOrMistypedRecordsGiveNone) {
  for (const char* text : {"", "not json", "[1,2]", "\"text\"", "{\"usedMem\": \"12\"}", "{\"usedMem\": 1.5}",
                           "{\"usedMem\": 1", "null"}) {
    EXPECT_EQ(ParseMemoryInfo(text).has_value(), false) << text;
  }
  EXPECT_FALSE(ParseNetworkInfo(R"({"available": 1})"));
  // 4294967296 is 2^32, one more than even an unsigned 32-bit field can hold; the record is
  // refused, not wrapped to 0.
  EXPECT_FALSE(ParseDeviceState(R"({"batteryLevel": 4294967296})"));  // not a 32-bit value
  EXPECT_FALSE(ParseDeviceInfo(R"({"sdk": "33"})"));
}

TEST(NativeRecordsTest, MissingKeysKeepDefaultsAndExtraKeysAreIgnored) {
  const auto net = ParseNetworkInfo(R"({"available": true, "deviceIp": "10.0.0.2", "extra": [1], "dnsIp": null})");
  ASSERT_TRUE(net);
  EXPECT_TRUE(net->available);
  EXPECT_EQ(net->deviceIp, "10.0.0.2");
  EXPECT_EQ(net->dnsIp, "");
  EXPECT_EQ(net->wifiState, 0);
  const auto memory = ParseMemoryInfo(R"({"usedMem": 9000000000, "availMem": 1, "totalMem": 2})");
  ASSERT_TRUE(memory);
  // 9000000000 does not fit 32 bits, so this also fails if the field or its parsing is narrowed.
  EXPECT_EQ(memory->usedMem, 9000000000);
  const auto device = ParseDeviceInfo(R"({"model": "模型", "sdk": 33, "phoneType": 1})");
  ASSERT_TRUE(device);
  EXPECT_EQ(device->model, "模型");
  EXPECT_EQ(device->sdk, 33);
}

TEST(NativeRecordsTest, ParametersAreWrittenWithTheirKeysInOrder) {
  // Compares the exact text, so key order matters and an empty value is still written. A default
  // nlohmann object would sort the keys and put imagePath first.
  EXPECT_EQ((QuonCore::Data::QRCodeParam{"/d/qr.png", "文本", ""}.ToJson()),
            R"({"savePath":"/d/qr.png","text":"文本","imagePath":""})");
  EXPECT_EQ(
      (QuonCore::Data::ThumbnailParam{"/d/t.png", "/d/s.png", 64, 32, true, false, true}.ToJson()),
      R"({"savePath":"/d/t.png","sourcePath":"/d/s.png","width":64,"height":32,"crop":true,"circle":false,"alpha":true})");
  // Text that is not UTF-8 cannot break the record.
  const auto odd = nlohmann::json::parse(QuonCore::Data::QRCodeParam{"a", "b\xFF", "c"}.ToJson());
  // The byte FF never occurs in UTF-8; it comes back as U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(odd["text"], "b\xEF\xBF\xBD");
}
