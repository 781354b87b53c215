// The engine's web requests against a real local server (and a TLS one), with faults.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "HttpTestSupport.h"
#include "RangeFileServer.h"
#include "engine/web/TrustedCertificates.h"
#include "engine/web/WebFileSink.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebRequestManager.h"

using Engine::WebRequest;
using QuonApp::ContentFault;
using namespace QuonHttpTest;
namespace fs = std::filesystem;

namespace {

// `tmp` is declared before `player`, so the player is destroyed first and its data folder outlives
// it.
struct WebRequestTest : ::testing::Test {
  QuonTest::TempDir tmp;
  std::unique_ptr<Engine::Player> player;
  void SetUp() override {
    Engine::PlayerConfig config;
    config.persistentDataPath = tmp / "data";
    config.packageContentPath = tmp / "package";
    player = std::make_unique<Engine::Player>(config);
  }
  // Steps the player's frames until all the requests are done. Done includes failed and aborted,
  // so callers still have to check error().
  bool Finish(const std::vector<std::shared_ptr<WebRequest>>& requests) {
    return StepUntil(*player, [&] {
      for (const auto& r : requests)
        if (!r->isDone()) return false;
      return true;
    });
  }
};

std::string Text(const std::vector<uint8_t>& data) { return std::string(data.begin(), data.end()); }

// The buffer starts at the largest digest size OpenSSL has and is cut to the length EVP_Digest
// reports, 16 bytes for MD5, so it compares equal to downloadMD5().
std::vector<uint8_t> Md5Of(const std::string& data) {
  std::vector<uint8_t> md(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), md.data(), &length, EVP_md5(), nullptr);
  md.resize(length);
  return md;
}

}  // namespace

TEST_F(WebRequestTest, GetsABodyIntoMemoryAndChangesStateOnlyAtTheFramePoll) {
  LocalContent content;
  const std::string body = Pattern(200000);
  content.Put("/list/original.list", body);
  auto request = WebRequest::Create(content.url("/list/original.list"));
  auto operation = request->SendWebRequest();
  // Sending twice is harmless: the second call hands back the operation of the first.
  EXPECT_EQ(request->SendWebRequest(), operation);
  // Within the frame that sent it nothing changes, however fast the server is.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(request->isDone());
  EXPECT_TRUE(operation->keepWaiting());
  // Stepping the player is what lets the finished transfer show in the request's state.
  ASSERT_TRUE(Finish({request}));
  EXPECT_FALSE(operation->keepWaiting());
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(Text(request->data()), body);
  EXPECT_EQ(request->downloadedBytes(), body.size());
  EXPECT_EQ(request->downloadProgress(), 1.0f);
  EXPECT_EQ(operation->progress(), 1.0f);
}

TEST_F(WebRequestTest, FailuresGiveTheirErrorTextAndLeaveAnExistingFileAsItWas) {
  struct Case {
    const char* name;
    const char* fault;  // on /f/*, "" for none
    const char* path;   // below the server, or "refused"
    int timeout;
    const char* error;  // expected part of the error text
    // 0 when no HTTP answer came at all. A truncated body still has 200, because its status line
    // arrived before the connection ended.
    int64_t code;
  };
  const Case cases[] = {
      {"refused", "", "refused", 0, "Couldn't connect", 0},
      {"missing file", "", "/f/missing.bin", 0, "HTTP/1.1 404 Not Found", 404},
      {"status 503", "/f/*=status:503", "/f/file.bin", 0, "HTTP/1.1 503 Service Unavailable", 503},
      {"truncated body", "/f/*=truncate:1000", "/f/file.bin", 0, "transfer closed with 99000 bytes remaining", 200},
      {"dropped connection", "/f/*=drop", "/f/file.bin", 0, "Empty reply from server", 0},
      {"time-out", "/f/*=delay:3000", "/f/file.bin", 1, "timed out", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ContentFault> faults;
    if (*c.fault) faults.push_back(ContentFault::Parse(c.fault));
    // A new server for each case, so one case's fault cannot affect the next.
    LocalContent content(faults);
    // The truncation case depends on this size: 100000 promised less 1000 sent leaves the 99000
    // bytes named in its error text.
    content.Put("/f/file.bin", Pattern(100000));
    const std::string url = std::string(c.path) == "refused" ? RefusedUrl("/f/file.bin") : content.url(c.path);
    const std::string dir = content.scratch("out");
    QuonTest::WriteFile(dir + "/file.bin", "the old file");

    // The same failure is run into memory and into a file, since both ways must report it alike.
    auto toMemory = WebRequest::Create(url);
    auto toFile = WebRequest::Create(url);
    toFile->SetDownloadFile(dir + "/file.bin");
    for (auto& r : {toMemory, toFile}) {
      r->set_timeout(c.timeout);
      r->SendWebRequest();
    }
    ASSERT_TRUE(Finish({toMemory, toFile}));
    for (auto& r : {toMemory, toFile}) {
      EXPECT_NE(r->error().find(c.error), std::string::npos) << r->error();
      EXPECT_EQ(r->responseCode(), c.code);
      // Bytes that came before the failure are not handed out, even in the truncated case where
      // 1000 of them arrived.
      EXPECT_TRUE(r->data().empty());
      EXPECT_LT(r->downloadProgress(), 1.0f);
    }
    EXPECT_EQ(ReadFile(dir + "/file.bin"), "the old file");
    // Nothing may remain beside the old file, such as a partly written download.
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"file.bin"});
  }
}

TEST_F(WebRequestTest, PostsARawBodyFromBytesOrAFileWithItsHeaders) {
  LocalContent content;
  auto bytes = WebRequest::Create(content.url("/api2/event_log/addeventlog"), "POST");
  bytes->SetUploadData({'a', '=', '1'});
  bytes->SetRequestHeader("Content-Type", "application/x-www-form-urlencoded");
  bytes->SetRequestHeader("X-Quon-Test", "first");
  bytes->SetRequestHeader("x-quon-test", "second");  // replaces, names compare without case
  // 3 MiB, large enough that the upload cannot fit in one network write and has to be read from
  // the file in pieces.
  const std::string big = Pattern(3 << 20);
  QuonTest::WriteFile(content.scratch("upload.bin"), big);
  auto file = WebRequest::Create(content.url("/upload"), "POST");
  file->SetUploadFile(content.scratch("upload.bin"));
  auto missing = WebRequest::Create(content.url("/upload"), "POST");
  // The missing upload file is not reported by this call; it shows up as the request's error once
  // the request was sent.
  missing->SetUploadFile(content.scratch("nothing-here.bin"));
  for (auto& r : {bytes, file, missing}) r->SendWebRequest();
  ASSERT_TRUE(Finish({bytes, file, missing}));

  EXPECT_EQ(bytes->error(), "");
  EXPECT_EQ(Text(bytes->data()), "a=1");
  EXPECT_EQ(file->error(), "");
  // EXPECT_TRUE with == keeps a mismatch from printing two 3 MiB strings.
  EXPECT_TRUE(Text(file->data()) == big) << "echo of " << file->data().size() << " bytes differs";
  EXPECT_EQ(file->uploadedBytes(), big.size());
  EXPECT_EQ(file->uploadProgress(), 1.0f);
  EXPECT_NE(missing->error().find("Cannot open"), std::string::npos) << missing->error();

  bool sawHeaders = false;
  for (const auto& record : content.records()) {
    if (record.path != "/api2/event_log/addeventlog") continue;
    std::multimap<std::string, std::string> headers(record.headers.begin(), record.headers.end());
    // The multimap compares names with case, so both spellings are counted. A sum of 1 proves the
    // second call replaced the header instead of adding another.
    EXPECT_EQ(headers.count("X-Quon-Test") + headers.count("x-quon-test"), 1u);
    for (const auto& [name, value] : headers) {
      if (name == "X-Quon-Test" || name == "x-quon-test") {
        EXPECT_EQ(value, "second");
      }
      if (name == "Content-Type") {
        EXPECT_EQ(value, "application/x-www-form-urlencoded");
      }
      // libcurl can add "Expect: 100-continue" to a POST by itself and then wait for the server's
      // go-ahead; the request must not carry it.
      EXPECT_NE(name, "Expect");
    }
    sawHeaders = true;
  }
  // Without this, the header checks would pass unnoticed if no record had the expected path.
  EXPECT_TRUE(sawHeaders);
}

TEST_F(WebRequestTest, StreamsADownloadToAFileCreatingItsFolders) {
  LocalContent content;
  const std::string body = Pattern(5 << 20);
  content.Put("/patch/p1.zip", body);
  content.Put("/empty.txt", "");
  // None of the folders under "data" exist yet; the download has to create them.
  const std::string target = content.scratch("data/Update/patch/p1.zip");
  auto request = WebRequest::Create(content.url("/patch/p1.zip"));
  request->SetDownloadFile(target);
  request->SetDigestDownload(true);
  auto empty = WebRequest::Create(content.url("/empty.txt"));
  empty->SetDownloadFile(content.scratch("data/empty.txt"));
  empty->SetDigestDownload(true);
  request->SendWebRequest();
  empty->SendWebRequest();
  ASSERT_TRUE(Finish({request, empty}));
  EXPECT_EQ(request->error(), "");
  EXPECT_TRUE(ReadFile(target) == body);
  // A body streamed to a file is not kept in memory as well.
  EXPECT_TRUE(request->data().empty());
  EXPECT_EQ(request->downloadedBytes(), body.size());
  EXPECT_EQ(request->downloadMD5(), Md5Of(body)) << "digested as the body was written";
  // The finished file must be the only entry in its folder, with no temporary one beside it.
  EXPECT_EQ(Listing(content.scratch("data/Update/patch")), std::vector<std::string>{"p1.zip"});
  EXPECT_EQ(empty->error(), "");
  // No body bytes arrive here, yet the digest must be that of empty input rather than missing, and
  // the file must still be created.
  EXPECT_EQ(empty->downloadMD5(), Md5Of(""));
  EXPECT_TRUE(fs::is_regular_file(content.scratch("data/empty.txt")));
}

TEST_F(WebRequestTest, AbortEndsARequestAtOnceAndItsLateResultNeverLands) {
  LocalContent content({ContentFault::Parse("/slow/*=delay:300")});
  content.Put("/slow/file.bin", "late bytes");
  const std::string dir = content.scratch("out");
  fs::create_directories(dir);
  auto aborted = WebRequest::Create(content.url("/slow/file.bin"));
  aborted->SetDownloadFile(dir + "/file.bin");
  auto disposed = WebRequest::Create(content.url("/slow/file.bin"));
  auto dropped = WebRequest::Create(content.url("/slow/file.bin"));
  auto witness = WebRequest::Create(content.url("/slow/file.bin"));
  for (auto& r : {aborted, disposed, dropped, witness}) r->SendWebRequest();
  // One frame gets the requests under way, so the calls below act on running transfers; the 300 ms
  // delay keeps the answers from arriving first.
  player->Step(1.0f / 60);
  aborted->Abort();
  disposed->Dispose();
  dropped.reset();  // a running request that is let go is cancelled, not leaked
  // No frame is stepped between Abort and this check: the state changes inside the call itself.
  EXPECT_TRUE(aborted->isDone());
  EXPECT_EQ(aborted->error(), "Request aborted");
  EXPECT_TRUE(disposed->isDone());
  EXPECT_TRUE(disposed->disposed());
  ASSERT_TRUE(Finish({witness}));  // the server has answered everything by now
  EXPECT_EQ(witness->error(), "");
  // Checked again after the answers were due, to prove a late result does not overwrite the abort.
  EXPECT_EQ(aborted->error(), "Request aborted");
  EXPECT_TRUE(disposed->data().empty());
  EXPECT_TRUE(Listing(dir).empty());
  // Covers the dropped request too, which no longer has a handle to ask.
  EXPECT_EQ(player->web().runningCount(), 0u);
}

TEST_F(WebRequestTest, RunsManyRequestsAtOnce) {
  LocalContent content;
  constexpr int kCount = 100;
  std::vector<std::shared_ptr<WebRequest>> requests;
  for (int i = 0; i < kCount; ++i) {
    // Each body holds its own number and length, from no pattern at i = 0 to 9900 pattern bytes at
    // i = 99, so answers given to the wrong request would be noticed.
    content.Put("/ab/" + std::to_string(i) + ".bundle", "bundle " + std::to_string(i) + Pattern(i * 100));
    requests.push_back(WebRequest::Create(content.url("/ab/" + std::to_string(i) + ".bundle")));
    requests.back()->SendWebRequest();
  }
  ASSERT_TRUE(Finish(requests));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(requests[i]->error(), "");
    EXPECT_TRUE(Text(requests[i]->data()) == "bundle " + std::to_string(i) + Pattern(i * 100)) << i;
  }
}

namespace {
// Stands in for the package reader: one known file holding "{}", and nullopt for any other path,
// which the request must turn into an error.
std::optional<std::vector<uint8_t>> FakePackage(const std::string& path) {
  if (path.ends_with("/Android/config.json")) return std::vector<uint8_t>{'{', '}'};
  return std::nullopt;
}
}  // namespace

// Requests sent while large bodies stream in pause those bodies until the transfer
// thread took them: no byte may be lost, repeated or left out of a digest.
TEST_F(WebRequestTest, RequestsSentWhileLargeBodiesStreamLeaveEveryBodyWhole) {
  LocalContent content;
  // 24 MiB each, so the three downloads are likely to span many frames and overlap with the small
  // requests.
  const std::string large = Pattern(24 << 20);
  for (int i = 0; i < 3; ++i) content.Put("/large" + std::to_string(i), large);
  std::vector<std::shared_ptr<WebRequest>> requests;
  for (int i = 0; i < 3; ++i) {
    auto r = WebRequest::Create(content.url("/large" + std::to_string(i)));
    r->SetDownloadFile(content.scratch("large" + std::to_string(i)));
    r->SetDigestDownload(true);
    r->SendWebRequest();
    requests.push_back(r);
  }
  std::vector<std::string> smallBodies;
  ASSERT_TRUE(StepUntil(*player, [&] {
    // One more small request each frame until the large ones are done.
    if (std::all_of(requests.begin(), requests.begin() + 3, [](const auto& r) { return r->isDone(); })) return true;
    const std::string path = "/small" + std::to_string(smallBodies.size());
    // The size is read before the push, giving 1000, 1037, 1074 and so on. The different lengths
    // make a mixed-up body visible.
    smallBodies.push_back(Pattern(1000 + 37 * smallBodies.size()));
    content.Put(path, smallBodies.back());
    // Small requests are appended after the three large ones, so requests[3 + i] belongs to
    // smallBodies[i] in the checks below.
    requests.push_back(WebRequest::Create(content.url(path)));
    requests.back()->SendWebRequest();
    return false;
  }));
  // The loop above ends when the large bodies are done; the latest small requests may still be
  // running.
  ASSERT_TRUE(Finish(requests));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i]->error(), "");
    EXPECT_TRUE(ReadFile(content.scratch("large" + std::to_string(i))) == large) << i;
    EXPECT_EQ(requests[i]->downloadMD5(), Md5Of(large)) << i;
  }
  for (size_t i = 0; i < smallBodies.size(); ++i) {
    EXPECT_EQ(requests[3 + i]->error(), "");
    EXPECT_TRUE(Text(requests[3 + i]->data()) == smallBodies[i]) << i;
  }
}

TEST_F(WebRequestTest, ReadsFileAddressesAndPackagePathsThroughTheReader) {
  QuonTest::WriteFile(tmp / "data/local.txt", "local bytes");
  // The reader is static and so shared with the other tests in this process; it is saved here and
  // put back once the requests are done.
  const auto previous = WebRequest::packageReader();
  WebRequest::SetPackageReader(&FakePackage);
  auto file = WebRequest::Create("file://" + (tmp / "data/local.txt"));
  auto missingFile = WebRequest::Create("file://" + (tmp / "data/none.txt"));
  // A plain path below the player's packageContentPath, without a scheme, is read through the
  // package reader instead of over the network.
  auto package = WebRequest::Create(tmp / "package/Android/config.json");
  auto packageToFile = WebRequest::Create(tmp / "package/Android/config.json");
  // A package file can be sent to a file as well, and its "copy" folder does not exist beforehand.
  packageToFile->SetDownloadFile(tmp / "data/copy/config.json");
  auto missingPackage = WebRequest::Create(tmp / "package/Android/none.json");
  auto packageRoot = WebRequest::Create(tmp / "package");  // the folder itself is no package file
  const std::vector<std::shared_ptr<WebRequest>> all{file,          missingFile,    package,
                                                     packageToFile, missingPackage, packageRoot};
  for (auto& r : all) r->SendWebRequest();
  ASSERT_TRUE(Finish(all));
  WebRequest::SetPackageReader(previous);

  EXPECT_EQ(file->error(), "");
  EXPECT_EQ(Text(file->data()), "local bytes");
  EXPECT_NE(missingFile->error(), "");
  EXPECT_EQ(package->error(), "");
  EXPECT_EQ(Text(package->data()), "{}");
  EXPECT_EQ(packageToFile->error(), "");
  EXPECT_EQ(ReadFile(tmp / "data/copy/config.json"), "{}");
  EXPECT_EQ(missingPackage->error(), "Cannot read package file " + (tmp / "package/Android/none.json"));
  EXPECT_NE(packageRoot->error(), "");  // went to libcurl, which has no scheme for it
}

TEST_F(WebRequestTest, QuitEndsRunningRequestsAndLaterOnesFailAtOnce) {
  // The five-second delay keeps the request unanswered until Quit is called.
  LocalContent content({ContentFault::Parse("*=delay:5000")});
  content.Put("/x", "x");
  auto running = WebRequest::Create(content.url("/x"));
  running->SetDownloadFile(content.scratch("x"));
  running->SendWebRequest();
  player->Step(1.0f / 60);
  player->Quit();
  EXPECT_TRUE(running->isDone());
  EXPECT_EQ(running->error(), "Request aborted");
  auto later = WebRequest::Create(content.url("/x"));
  later->SendWebRequest();
  // Done straight after sending, with no frame stepped: once the player has quit, none can be
  // relied on to finish the request.
  EXPECT_TRUE(later->isDone());
  EXPECT_NE(later->error(), "");
  player.reset();
  auto orphan = WebRequest::Create(content.url("/x"));  // no player at all
  orphan->SendWebRequest();
  EXPECT_TRUE(orphan->isDone());
  // The transfer cut off by Quit must not leave its target file behind.
  EXPECT_FALSE(fs::exists(content.scratch("x")));
}

TEST_F(WebRequestTest, RefusesChangesOnceSentAndHeaderInjection) {
  auto request = WebRequest::Create("http://127.0.0.1:9/");
  // A line break in the value would end this header and start a second one, X-B. The next line
  // tries the same through a colon in the name.
  EXPECT_THROW(request->SetRequestHeader("X-A", "1\r\nX-B: 2"), std::invalid_argument);
  EXPECT_THROW(request->SetRequestHeader("X-A: 1", "2"), std::invalid_argument);
  request->SendWebRequest();
  EXPECT_THROW(request->set_url("http://127.0.0.1:9/other"), std::logic_error);
  EXPECT_THROW(request->set_timeout(3), std::logic_error);
  // Name and value are valid here, so the exception can only come from the request having been
  // sent already. std::invalid_argument also derives from std::logic_error, so a bad header would
  // hide that difference.
  EXPECT_THROW(request->SetRequestHeader("X-A", "1"), std::logic_error);
  EXPECT_THROW(request->SetDownloadFile(tmp / "f"), std::logic_error);
  request->Abort();
}

// --- HTTPS -------------------------------------------------------------------------------

namespace {

// A self-signed certificate for 127.0.0.1 (its only name), written as PEM files.
void MakeSelfSigned(const std::string& certPath, const std::string& keyPath) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  // A failed ASSERT leaves only this function, not the calling test, which goes on to its own
  // check of the server's port.
  ASSERT_NE(key, nullptr);
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  // This pointer belongs to the certificate and must not be freed on its own.
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equal to subject makes the certificate self-signed, so no authority in the system store
  // stands behind it.
  X509_set_issuer_name(cert, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  // The address goes into the subject alternative name as an IP entry, which is what a client
  // compares when the URL holds an address.
  X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
  ASSERT_NE(names, nullptr);
  X509_add_ext(cert, names, -1);
  // X509_add_ext stores a copy, so the original still has to be freed here.
  X509_EXTENSION_free(names);
  // Signing comes last because the signature covers all the fields set above; a later change would
  // invalidate it.
  X509_sign(cert, key, EVP_sha256());
  FILE* c = std::fopen(certPath.c_str(), "wb");
  FILE* k = std::fopen(keyPath.c_str(), "wb");
  ASSERT_TRUE(c && k);
  PEM_write_X509(c, cert);
  // The null cipher writes the key without a passphrase, so the server can load it without asking
  // for one.
  PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  // Closing flushes both files, which have to be complete before TlsServer reads them.
  std::fclose(c);
  std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);
}

}  // namespace

namespace {

// An HTTPS server on 127.0.0.1 with a certificate of MakeSelfSigned, answering "secret";
// it stops with the scope.
struct TlsServer {
  httplib::SSLServer server;
  int port = 0;
  std::thread thread;
  TlsServer(const std::string& cert, const std::string& key) : server(cert.c_str(), key.c_str()) {
    // With an unusable certificate or key the port stays 0 and no thread starts; the tests check
    // the port before they send anything.
    if (!server.is_valid()) return;
    // One request per connection, so the next request has to connect and check the certificate
    // again.
    server.set_keep_alive_max_count(1);
    server.Get("/.*", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    // Binding happens before the thread starts, so the port is known when the constructor returns.
    // The thread captures `this`, so the object must stay where it is.
    port = server.bind_to_any_port("127.0.0.1");
    if (port > 0) thread = std::thread([this] { server.listen_after_bind(); });
  }
  ~TlsServer() {
    // Nothing was started when the certificate or the bind failed.
    if (!thread.joinable()) return;
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // stop() has no effect on a server that is not running yet, hence the wait above; without it
    // the join could block for good.
    server.stop();
    thread.join();
  }
  std::string url(const std::string& host) const {
    return "https://" + host + ":" + std::to_string(port) + "/update.json";
  }
};

}  // namespace

TEST_F(WebRequestTest, HttpsRefusesACertificateNoAuthorityVouchesFor) {
  MakeSelfSigned(tmp / "cert.pem", tmp / "key.pem");
  TlsServer tls(tmp / "cert.pem", tmp / "key.pem");
  ASSERT_GT(tls.port, 0);
  auto request = WebRequest::Create(tls.url("127.0.0.1"));
  request->SendWebRequest();
  const bool finished = Finish({request});
  ASSERT_TRUE(finished);
  EXPECT_NE(request->error().find("certificate"), std::string::npos) << request->error();
  // The refusal comes before any of the answer is handed over.
  EXPECT_TRUE(request->data().empty());
}

TEST_F(WebRequestTest, TrustedCertificatesVouchForAPeerButNeverForAnotherName) {
  MakeSelfSigned(tmp / "cert.pem", tmp / "key.pem");
  TlsServer tls(tmp / "cert.pem", tmp / "key.pem");
  ASSERT_GT(tls.port, 0);
  // Creates a new request for each call, so certificates added between two calls can take effect
  // on the second.
  const auto get = [&](const std::string& host) {
    auto request = WebRequest::Create(tls.url(host));
    request->SendWebRequest();
    EXPECT_TRUE(Finish({request}));
    return request;
  };
  const auto refused = get("127.0.0.1");  // the system store alone
  EXPECT_NE(refused->error().find("certificate"), std::string::npos) << refused->error();
  // AddFile returns an error text, empty on success, and what it adds applies to requests created
  // afterwards.
  ASSERT_EQ(Engine::TrustedCertificates::AddFile(tmp / "cert.pem"), "");
  const auto trusted = get("127.0.0.1");
  EXPECT_EQ(trusted->error(), "");
  EXPECT_EQ(Text(trusted->data()), "secret");
  // The same server under a name its certificate does not carry.
  const auto otherName = get("localhost");
  EXPECT_NE(otherName->error().find("host name"), std::string::npos) << otherName->error();
  EXPECT_TRUE(otherName->data().empty());
  // The added certificates are process-wide, so they are cleared for later tests and for the
  // empty() check at the end.
  Engine::TrustedCertificates::Clear();

  QuonTest::WriteFile(tmp / "empty.pem", "not a certificate\n");
  EXPECT_EQ(Engine::TrustedCertificates::AddFile(tmp / "empty.pem"), tmp / "empty.pem" + " holds no PEM certificate");
  EXPECT_EQ(Engine::TrustedCertificates::AddFile(tmp / "missing.pem"), "cannot read " + tmp / "missing.pem");
  EXPECT_EQ(Engine::TrustedCertificates::AddFile(tmp.path()), tmp.path() + " is not a regular file");
  // The failed additions must leave nothing behind.
  EXPECT_TRUE(Engine::TrustedCertificates::empty());
}

namespace {

// Reads in binary so bytes stay as they are. A file that cannot be opened gives an empty string,
// the same as an empty file.
std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(WebRequestTest, ResumableDownloadsContinueOnlyWhatTheServerContinues) {
  using Mode = QuonTest::RangeFileServer::RangeMode;
  const std::string body = Pattern(300000);
  struct Case {
    const char* name;
    Mode mode;
    int64_t partial;      // bytes of the body already in the file; -1: longer than the body
    const char* error;    // part of the first request's error, "" for success
    int64_t resumedFrom;  // of the request that completes
    bool secondRequest;   // the first one fails and a second one completes
  };
  const Case cases[] = {
      {"server continues", Mode::Honour, 120000, "", 120000, false},
      {"no partial file", Mode::Honour, 0, "", 0, false},
      {"server ignores ranges", Mode::Ignore, 120000, "", 0, false},
      {"answer from another offset", Mode::WrongStart, 120000, "does not continue the partial file", 0, true},
      {"partial file longer than the body", Mode::Honour, -1, "416", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuonTest::RangeFileServer server;
    server.Put("/f.bin", body);
    server.SetRangeMode(c.mode);
    const std::string file = tmp / (std::string(c.name) + ".tmp");
    // With a partial size of 0 no file is written at all, and the request must then send no Range
    // header.
    if (c.partial > 0) QuonTest::WriteFile(file, body.substr(0, static_cast<size_t>(c.partial)));
    // Four bytes too many: the request asks for "bytes=300004-" of a 300000-byte body, and the
    // server answers 416.
    if (c.partial < 0) QuonTest::WriteFile(file, body + "more");
    auto first = WebRequest::Create(server.url("/f.bin"));
    first->SetResumableDownloadFile(file);
    first->SetDigestDownload(true);
    first->SendWebRequest();
    ASSERT_TRUE(Finish({first}));
    // `done` is the request expected to complete: the first one, or the second where the first has
    // to fail.
    auto done = first;
    if (c.secondRequest) {
      EXPECT_NE(first->error().find(c.error), std::string::npos) << first->error();
      // A failed download gives no digest, although it was asked for.
      EXPECT_TRUE(first->downloadMD5().empty());
      EXPECT_EQ(fs::file_size(file), 0u) << "the next request must start over";
      done = WebRequest::Create(server.url("/f.bin"));
      done->SetResumableDownloadFile(file);
      done->SetDigestDownload(true);
      done->SendWebRequest();
      ASSERT_TRUE(Finish({done}));
    }
    EXPECT_EQ(done->error(), "");
    // Where the server ignores the range this is 0 despite the 120000 bytes on disk: the full body
    // replaced them rather than being appended.
    EXPECT_EQ(done->resumedFrom(), c.resumedFrom);
    EXPECT_EQ(ReadFileText(file), body);
    // The digest is of the file's bytes, so a continued file, whose start this request
    // never saw, has none.
    EXPECT_EQ(done->downloadMD5(), c.resumedFrom > 0 ? std::vector<uint8_t>() : Md5Of(body));
    const auto seen = server.requests();
    ASSERT_FALSE(seen.empty());
    // Looks at the first request only, since the one after a failure finds an empty file and
    // starts over.
    EXPECT_EQ(seen.front().range, c.partial == 0  ? ""
                                  : c.partial > 0 ? "bytes=" + std::to_string(c.partial) + "-"
                                                  : "bytes=" + std::to_string(body.size() + 4) + "-");
  }
}

TEST_F(WebRequestTest, AResumableDownloadCutMidBodyKeepsWhatCameAndTheNextRequestFetchesTheRest) {
  const std::string body = Pattern(200000);
  QuonTest::RangeFileServer server;
  server.Put("/f.bin", body);
  // Ends the first answer after 70000 of 200000 bytes; the second request is answered normally.
  server.CutNextAnswers(70000);
  const std::string file = tmp / "f.bin.tmp";
  auto first = WebRequest::Create(server.url("/f.bin"));
  first->SetResumableDownloadFile(file);
  first->SendWebRequest();
  ASSERT_TRUE(Finish({first}));
  EXPECT_NE(first->error(), "");
  // Separates a lost connection from a disk problem: the bytes that did arrive were written
  // without error.
  EXPECT_FALSE(first->fileWriteFailed());
  // Unlike SetDownloadFile, which leaves its target untouched on failure, a resumable download
  // keeps the partial bytes, and their count becomes the next request's offset.
  EXPECT_EQ(ReadFileText(file), body.substr(0, 70000));
  auto second = WebRequest::Create(server.url("/f.bin"));
  second->SetResumableDownloadFile(file);
  second->SendWebRequest();
  ASSERT_TRUE(Finish({second}));
  EXPECT_EQ(second->error(), "");
  EXPECT_EQ(second->resumedFrom(), 70000);
  EXPECT_EQ(ReadFileText(file), body);
  EXPECT_EQ(server.requests().back().range, "bytes=70000-");
}

TEST_F(WebRequestTest, AFullDiskFailsTheDownloadAsAWriteFailureAndLeavesTheOldFile) {
  LocalContent content;
  content.Put("/f.bin", Pattern(100000));
  const std::string target = tmp / "kept.bin";
  QuonTest::WriteFile(target, "old");
  // Imitates write(2) on a full disk, returning -1 with errno set, so the error text can be
  // checked without filling a real one.
  Engine::WebFileSink::SetWriteFunction([](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  auto replace = WebRequest::Create(content.url("/f.bin"));
  replace->SetDownloadFile(target);
  auto resume = WebRequest::Create(content.url("/f.bin"));
  resume->SetResumableDownloadFile(tmp / "part.tmp");
  replace->SendWebRequest();
  resume->SendWebRequest();
  const bool finished = Finish({replace, resume});
  // Restored before the assertion, because a failed ASSERT returns at once and the failing write
  // function would stay in place for later tests.
  Engine::WebFileSink::SetWriteFunction(nullptr);
  ASSERT_TRUE(finished);
  for (const auto& r : {replace, resume}) {
    // Both kinds of file download must mark this as a write failure, which tells it apart from the
    // network failure in the test above.
    EXPECT_TRUE(r->fileWriteFailed());
    EXPECT_NE(r->error().find("No space left on device"), std::string::npos) << r->error();
  }
  EXPECT_EQ(ReadFileText(target), "old");
}
