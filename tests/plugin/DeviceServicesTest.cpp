// The device services of the desktop plugin: host facts, the host configuration, the
// clipboard, permissions, picking, QR codes, thumbnails and the photo album.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "Answers.h"
#include "ImageFiles.h"
#include "TempDir.h"

using namespace QuonPluginTest;
using nlohmann::json;

namespace {

// A text result: its characters, the handle released (none for 0).
std::optional<std::string> Take(intptr_t h) {
  // Returning nullopt keeps a 0 handle apart from an empty string, so comparing the result with an
  // expected text fails on 0 instead of passing by accident.
  if (h == 0) return std::nullopt;
  std::string text = ObjectText(h);
  // ObjectText releases the characters it borrowed but not the handle itself, so it is deleted
  // here; otherwise the liveObjects checks at the end of the tests would count it.
  P().DeleteGlobalRef(h);
  return text;
}

// A 0 handle is parsed as the text "null" and gives JSON null. Passing false turns parse
// exceptions off, so malformed text yields a discarded value rather than throwing here.
json TakeJson(intptr_t h) { return json::parse(Take(h).value_or("null"), nullptr, false); }

// Fixture that adds a temporary directory of its own to the loaded library of ServicesTest.
struct DeviceServicesTest : ServicesTest {
  QuonTest::TempDir dir;
  // ASSERT_EQ returns from Configure alone, so after a refused configuration the test is marked
  // failed but its body runs on.
  void Configure(const json& args) { ASSERT_EQ(Control("configure", args), 1) << P().HostLastError(); }
};

TEST_F(DeviceServicesTest, DeviceNetworkMemoryAndStateComeFromTheHost) {
  const json device = TakeJson(P().GetDeviceInfo());
  for (const char* key :
       {"device", "display", "manufacturer", "model", "product", "sdkVersion", "deviceId", "deviceSoftwareVersion",
        "lineNumber", "networkOperator", "networkOperatorName", "simOperator", "simOperatorName"}) {
    EXPECT_TRUE(device[key].is_string()) << key;
  }
  for (const char* key : {"sdk", "networkType", "networkClass", "phoneType"})
    EXPECT_TRUE(device[key].is_number_integer()) << key;
  EXPECT_FALSE(device["model"].get<std::string>().empty());

  const json net = TakeJson(P().GetNetworkInfo());
  EXPECT_TRUE(net["available"].is_boolean());
  EXPECT_TRUE(net["deviceIp"].is_string() && net["dnsIp"].is_string());
  // A host that is offline may report an empty address, so a non-empty one is demanded only when
  // the network is said to be available.
  if (net["available"].get<bool>()) {
    EXPECT_NE(net["deviceIp"], "");
  }

  const json memory = TakeJson(P().GetMemoryInfo());
  EXPECT_GT(memory["usedMem"].get<int64_t>(), 0);
  EXPECT_GT(memory["totalMem"].get<int64_t>(), 0);
  EXPECT_LE(memory["availMem"].get<int64_t>(), memory["totalMem"].get<int64_t>());

  // A host without a battery says so; a configured level wins.
  const int64_t level = TakeJson(P().GetDeviceState())["batteryLevel"].get<int64_t>();
  // -1 is the answer for a host with no battery; anything else must be a percentage.
  EXPECT_TRUE(level == -1 || (level >= 0 && level <= 100)) << level;
  Configure({{"host", {{"batteryLevel", 42}}}});
  EXPECT_EQ(TakeJson(P().GetDeviceState())["batteryLevel"], 42);
  // Take has deleted the handle of every text read above, so a count other than 0 means that an
  // object was left behind.
  EXPECT_EQ(Query("liveObjects"), 0);
}

TEST_F(DeviceServicesTest, MetaDataPackageAndPathsAreTheConfiguredOnes) {
  Configure({{"metaData", {{"SERVER_TAG", "本地"}}},
             {"packageInfo", {{"packageName", "com.quon.x"}}},
             {"externalStoragePath", "/tmp/ext"}});
  EXPECT_EQ(Take(P().GetAppMetaData("SERVER_TAG")), "本地");
  // A missing key and a null key both answer the handle 0, not an empty text, so there is nothing
  // to release.
  EXPECT_EQ(P().GetAppMetaData("MISSING"), 0);
  EXPECT_EQ(P().GetAppMetaData(nullptr), 0);
  // Entry looks the function up by name and casts it to the type given here; nothing checks that
  // type, so it must match the library's own signature.
  EXPECT_EQ(TakeJson(Entry<intptr_t (*)()>("GetPackageInfo")())["packageName"], "com.quon.x");
  EXPECT_EQ(Take(Entry<intptr_t (*)()>("GetExternalStoragePath")()), "/tmp/ext");
  EXPECT_EQ(Query("liveObjects"), 0);
}

TEST_F(DeviceServicesTest, ABadHostConfigurationIsRefusedAndChangesNothing) {
  // The valid level 7 is the marker: it must still be reported after all the refused
  // configurations below.
  Configure({{"host", {{"batteryLevel", 7}}}});
  const std::string file = dir / "host.json";
  const json bad[] = {
      {{"host", {{"unknown", 1}}}},
      {{"host", {{"permissions", {{"x", "yes"}}}}}},
      {{"host", {{"sdk", {{"QuickSDK_Login", {{"thread", "main"}}}}}}}},
      {{"host", {{"sdk", {{"QuickSDK_Login", {{"delayMs", -1}}}}}}}},
      {{"host", {{"openUrl", "always"}}}},
      {{"host", json::array()}},
      {{"hostConfigPath", file}},  // missing file
  };
  // Each entry must be refused on its own and leave an error text. The last one names a file that
  // has not been written yet.
  for (const auto& args : bad) {
    EXPECT_EQ(Control("configure", args), 0) << args.dump();
    EXPECT_NE(std::string(P().HostLastError()), "");
  }
  // The file now exists but its JSON breaks off in the middle, so this reaches the parse failure
  // rather than the missing file.
  QuonTest::WriteFile(file, "{\"batteryLevel\": ");
  EXPECT_EQ(Control("configure", {{"hostConfigPath", file}}), 0);
  EXPECT_EQ(TakeJson(P().GetDeviceState())["batteryLevel"], 7);
  QuonTest::WriteFile(file, R"({"batteryLevel": 9})");
  // The same path is accepted once its content is valid, and the level goes from 7 to 9, so the
  // file is read again on each configure.
  Configure({{"hostConfigPath", file}});
  EXPECT_EQ(TakeJson(P().GetDeviceState())["batteryLevel"], 9);
}

TEST_F(DeviceServicesTest, AddressesReachTheDesktopsOpenerOnlyWhenAllowedAndOnlyOverHttp) {
  // Callback 52 receives the library's log lines, which is how the test learns what became of each
  // address.
  P().RegisterStringCallback(52, OnString<52>);
  Ready();
  // A stand-in opener first on PATH writes down each argument it is handed.
  const std::string bin = dir / "bin", opened = dir / "opened";
  std::filesystem::create_directories(bin);
  // The script writes one line per argument, so an address split or expanded by a shell would show
  // up as extra or altered lines. It appends because it is started more than once.
  QuonTest::WriteFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened + "'\n");
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  // Copied into a string because the pointer from getenv may no longer be valid after setenv.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  auto openUrl = Entry<void (*)(const char*)>("OpenUrl");
  auto openWebView = Entry<void (*)(const char*, const char*)>("OpenWebView");
  openUrl("https://example.com/by-default");  // logged only
  Configure({{"host", {{"openUrl", "browser"}}}});
  openUrl("file:///etc/passwd");
  openUrl("javascript:alert(1)");
  // A shell would run the $(touch x) part and cut the address at the &; the text must come through
  // literally.
  openUrl("https://example.com/a?b=1&c=$(touch x)");
  // The upper-case scheme checks that http is recognised whatever its case.
  openWebView("HTTP://example.com/view", "X-Token: 1");
  const auto logs = Answers::Get().WaitFor(5);
  ::setenv("PATH", oldPath.c_str(), 1);
  // This assertion leaves the test when it fails, so it stands after PATH is restored; otherwise
  // later tests in the process would inherit the changed PATH.
  ASSERT_EQ(logs.size(), 5u);
  const char* says[] = {"OpenUrl https://example.com/by-default (not opened on this host)",
                        "OpenUrl file:///etc/passwd: only http and https addresses are opened",
                        "OpenUrl javascript:alert(1): only http and https addresses are opened",
                        "OpenUrl https://example.com/a?b=1&c=$(touch x) (handed to xdg-open)",
                        "OpenWebView HTTP://example.com/view (handed to xdg-open)"};
  for (size_t i = 0; i < logs.size(); ++i) EXPECT_EQ(logs[i].text, std::string("androidplugin: ") + says[i]);
  // Each address arrives as one argument, untouched by any shell.
  std::string lines;
  // The opener is a process of its own and may write after the log line has come, so the file is
  // polled every 20 ms until it holds two lines or 10 s have passed.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(opened);
    lines.assign(std::istreambuf_iterator<char>(in), {});
    if (std::count(lines.begin(), lines.end(), '\n') >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The two openers run independently, so either order is right. Comparing the whole text also
  // catches a refused address that was written there.
  const bool first = lines == "https://example.com/a?b=1&c=$(touch x)\nHTTP://example.com/view\n";
  EXPECT_TRUE(first || lines == "HTTP://example.com/view\nhttps://example.com/a?b=1&c=$(touch x)\n") << lines;
}

TEST_F(DeviceServicesTest, ClipboardPermissionsPickingAndScanAnswerThroughTheirIds) {
  P().RegisterObjectCallback(31, OnObject<31>);
  P().RegisterObjectCallback(32, OnObject<32>);
  P().RegisterObjectCallback(39, OnObject<39>);
  P().RegisterStringCallback(46, OnString<46>);
  Ready();
  std::filesystem::create_directories(dir / "pick");
  for (const char* name : {"b.png", "a.jpg", "c.PNG", "notes.txt"})
    QuonTest::WriteFile(dir / ("pick/" + std::string(name)), "x");
  Configure({{"host",
              {{"permissions", {{"android.permission.CAMERA", false}}},
               {"pickFolder", dir / "pick"},
               {"clipboard", "configured"}}}});

  EXPECT_EQ(P().CheckPermission("android.permission.CAMERA"), 0);
  EXPECT_EQ(P().CheckPermission("android.permission.INTERNET"), 1);  // granted by default
  EXPECT_EQ(P().CheckPermission(nullptr), 0);

  P().GetClipboardText();
  P().SetClipboardText("剪贴板");
  P().GetClipboardText();
  P().RequestPermission("android.permission.CAMERA");
  P().SelectImage(2);
  Entry<void (*)()>("ScanQRCode")();
  // Six calls give five answers, since SetClipboardText sends none. The indexes below rely on the
  // answers coming in the order of the calls.
  const auto got = Answers::Get().WaitFor(5);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].text, "configured");
  EXPECT_EQ(got[1].text, "剪贴板");
  EXPECT_EQ(json::parse(got[2].text), (json{{"permission", "android.permission.CAMERA"}, {"granted", false}}));
  // a.jpg comes first although b.png was created before it: the paths are expected in name order,
  // and no more than the two asked for.
  EXPECT_EQ(got[3].text, "[" + (dir / "pick/a.jpg") + "," + (dir / "pick/b.png") + "]");
  EXPECT_EQ(got[4].text, "0");  // nothing configured to scan: a null string
  // Answers must come on a thread other than the caller's, which is why they are waited for.
  for (const auto& a : got) EXPECT_NE(a.thread, std::this_thread::get_id());
  // OnObject does not delete the handle it is given, so a count of 0 here relies on the library
  // releasing it after the callback returns.
  EXPECT_EQ(Query("liveObjects"), 0);
}

TEST_F(DeviceServicesTest, AQRCodeReadsBackThroughAnIndependentDecoder) {
  if (std::system("command -v zbarimg >/dev/null 2>&1") != 0) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
  const std::string text = "quon://二维码?id=12&x=1";
  for (const bool logo : {false, true}) {
    SCOPED_TRACE(logo);
    const std::string png = dir / (logo ? "logo_qr.png" : "qr.png");
    const std::string logoPath = dir / "logo.png";
    // The red channel runs from 0 to 39 * 6 = 234, which still fits in a byte.
    ASSERT_TRUE(WritePng(logoPath, Make(40, 40, [](int x, int, uint8_t* p) {
                           p[0] = static_cast<uint8_t>(x * 6), p[1] = 40, p[2] = 200, p[3] = 255;
                         })));
    const json param{{"savePath", png}, {"text", text}, {"imagePath", logo ? logoPath : ""}};
    ASSERT_EQ(P().CreateQRCode(param.dump().c_str()), 1);
    const auto picture = ReadPng(png);
    ASSERT_TRUE(picture);
    EXPECT_GE(picture->width, 256);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("zbarimg --raw -q " + png + " 2>/dev/null").c_str(), "r"),
                                               pclose);
    char buffer[256] = {};
    const size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, pipe.get());
    // zbarimg ends the decoded text with a newline, hence the one added to the expected text.
    EXPECT_EQ(std::string(buffer, n), text + "\n");
  }
  EXPECT_EQ(P().CreateQRCode("{\"savePath\": 3}"), 0);
  EXPECT_EQ(P().CreateQRCode("not json"), 0);
  EXPECT_EQ(P().CreateQRCode(nullptr), 0);
}

TEST_F(DeviceServicesTest, ThumbnailsCropFitCircleAndKeepOrDropAlpha) {
  // A 200x100 picture: left half red, right half blue.
  const Picture source = Make(200, 100, [](int x, int, uint8_t* p) {
    p[0] = x < 100 ? 255 : 0, p[1] = 0, p[2] = x < 100 ? 0 : 255, p[3] = 255;
  });
  ASSERT_TRUE(WritePng(dir / "src.png", source));
  ASSERT_TRUE(WriteJpeg(dir / "src.jpg", source));
  // Takes file names relative to the temporary directory and returns the library's result, 1 for
  // success and 0 for failure.
  auto thumb = [&](const std::string& src, const std::string& out, int w, int h, bool crop, bool circle, bool alpha) {
    const json p{{"savePath", dir / out}, {"sourcePath", dir / src}, {"width", w},    {"height", h},
                 {"crop", crop},          {"circle", circle},        {"alpha", alpha}};
    return P().SaveThumbnail(p.dump().c_str());
  };
  for (const char* src : {"src.png", "src.jpg"}) {
    SCOPED_TRACE(src);
    // Crop: covers 50x50, cut from the middle (the colour border runs down the centre).
    ASSERT_EQ(thumb(src, "crop.png", 50, 50, true, false, true), 1);
    bool alpha = false;
    auto crop = ReadPng(dir / "crop.png", &alpha);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width, 50);
    EXPECT_EQ(crop->height, 50);
    // Covering 50x50 scales 200x100 to 100x50, and the middle cut keeps columns 25 to 74, so the
    // border at 50 lands on column 25. Column 2 is then red and column 47 blue; a cut from the
    // left edge would be red at both. The limit of 200 leaves room for JPEG loss.
    EXPECT_GT(crop->At(2, 25)[0], 200);
    EXPECT_GT(crop->At(47, 25)[2], 200);
    // Fit: inside 50x50, keeping 2:1.
    ASSERT_EQ(thumb(src, "fit.png", 50, 50, false, false, true), 1);
    auto fit = ReadPng(dir / "fit.png");
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->width, 50);
    // The width sets the scale: 50 / 200 = 0.25, and 100 * 0.25 = 25.
    EXPECT_EQ(fit->height, 25);
    // Circle with alpha: corners transparent, the centre opaque.
    ASSERT_EQ(thumb(src, "round.png", 64, 64, true, true, true), 1);
    auto round = ReadPng(dir / "round.png", &alpha);
    ASSERT_TRUE(round);
    EXPECT_TRUE(alpha);
    EXPECT_EQ(round->At(0, 0)[3], 0);
    EXPECT_EQ(round->At(63, 63)[3], 0);
    // The circle has a radius of 32 around the middle of the picture. This pixel lies about 16
    // from it and is inside, while the corners lie about 45 away and are outside.
    EXPECT_EQ(round->At(16, 32)[3], 255);
    // Circle without alpha: an opaque picture whose corners are white.
    ASSERT_EQ(thumb(src, "flat.png", 64, 64, true, true, false), 1);
    auto flat = ReadPng(dir / "flat.png", &alpha);
    ASSERT_TRUE(flat);
    EXPECT_FALSE(alpha);
    EXPECT_EQ(flat->At(0, 0)[0], 255);
    // The corner lies in the red half, where blue would be 0, so it is this channel that proves
    // the white fill.
    EXPECT_EQ(flat->At(0, 0)[2], 255);
    // A .jpg target is written as JPEG.
    ASSERT_EQ(thumb(src, "out.jpg", 32, 32, true, false, false), 1);
    EXPECT_TRUE(IsJpeg(dir / "out.jpg"));
  }
  // Damaged or missing sources and bad sizes fail without a file.
  QuonTest::WriteFile(dir / "broken.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  QuonTest::WriteFile(dir / "broken.jpg", "\xFF\xD8\xFF\xE0garbage");
  // Both broken files begin with the right signature, so recognising the format by its first bytes
  // is not enough; the failure has to be noticed while decoding.
  EXPECT_EQ(thumb("broken.png", "b1.png", 10, 10, true, false, true), 0);
  EXPECT_EQ(thumb("broken.jpg", "b2.png", 10, 10, true, false, true), 0);
  EXPECT_EQ(thumb("missing.png", "b3.png", 10, 10, true, false, true), 0);
  EXPECT_EQ(thumb("src.png", "b4.png", 0, 10, true, false, true), 0);
  EXPECT_EQ(P().SaveThumbnail("{}"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "b1.png") || std::filesystem::exists(dir / "b4.png"));
}

TEST_F(DeviceServicesTest, SavingToThePhotoAlbumCopiesReadableImagesUnderFreeNames) {
  // The album folder does not exist yet, so the first save has to create it.
  Configure({{"photoAlbumPath", dir / "album"}});
  ASSERT_TRUE(WritePng(dir / "pic.png", Make(4, 4, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = p[3] = 255; })));
  EXPECT_EQ(P().SaveImageToPhotoAlbum((dir / "pic.png").c_str()), 1);
  // Saving the same name again must not overwrite the first copy; the second becomes pic_1.png.
  EXPECT_EQ(P().SaveImageToPhotoAlbum((dir / "pic.png").c_str()), 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "album/pic.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "album/pic_1.png"));
  QuonTest::WriteFile(dir / "fake.png", "not an image");
  // The .png extension alone does not make it an image: the content is checked before anything is
  // copied.
  EXPECT_EQ(P().SaveImageToPhotoAlbum((dir / "fake.png").c_str()), 0);
  EXPECT_EQ(P().SaveImageToPhotoAlbum(nullptr), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "album/fake.png"));
}

TEST_F(DeviceServicesTest, AZipCommentIsReadFromTheArchive) {
  QuonTest::WriteFile(dir / "a.txt", "a");
  const std::string zip = dir / "c.zip";
  // The first zip makes the archive and the second, with -z, reads the comment for the whole
  // archive from standard input. The && chain gives a non-zero status if any step fails, which
  // skips the test.
  const std::string make = "cd " + dir.path() + " && zip -q c.zip a.txt && printf '渠道=42' | zip -q -z c.zip";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "the zip tool is not installed";
  EXPECT_EQ(Take(P().GetZipEntryComment(zip.c_str())), "渠道=42");
  QuonTest::WriteFile(dir / "plain.zip", "not a zip");
  // A file that is no archive answers 0, as a null path does, so neither leaves a handle to
  // release.
  EXPECT_EQ(P().GetZipEntryComment((dir / "plain.zip").c_str()), 0);
  EXPECT_EQ(P().GetZipEntryComment(nullptr), 0);
  EXPECT_EQ(Query("liveObjects"), 0);
}

}  // namespace
