#pragma once
// A content server on a scratch folder, started per test on an ephemeral port, and a
// bounded frame loop that lets real transfers finish.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ContentServer.h"
#include "TempDir.h"
#include "engine/player/Player.h"
#include "engine/web/WebRequestManager.h"

namespace QuonHttpTest {

class LocalContent {
 public:
  explicit LocalContent(std::vector<QuonApp::ContentFault> faults = {}) {
    std::filesystem::create_directories(root());
    QuonApp::ContentServer::Options options;
    options.root = root();
    options.faults = std::move(faults);
    options.onRequest = [this](const QuonApp::ContentRequestRecord& r) {
      std::lock_guard lock(mutex_);
      records_.push_back(r);
    };
    server_ = std::make_unique<QuonApp::ContentServer>(std::move(options));
    if (!server_->Start()) ADD_FAILURE() << server_->error();
  }

  std::string root() const { return tmp_ / "www"; }
  std::string scratch(const std::string& name) const { return tmp_ / name; }
  void Put(const std::string& path, const std::string& content) const { QuonTest::WriteFile(root() + path, content); }
  std::string url(const std::string& path) const { return server_->url(path); }
  QuonApp::ContentServer& server() { return *server_; }

  std::vector<QuonApp::ContentRequestRecord> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  QuonTest::TempDir tmp_;
  mutable std::mutex mutex_;
  std::vector<QuonApp::ContentRequestRecord> records_;
  std::unique_ptr<QuonApp::ContentServer> server_;
};

// An address where nothing listens: a server's port after it stopped.
inline std::string RefusedUrl(const std::string& path) {
  QuonTest::TempDir dir;
  QuonApp::ContentServer::Options options;
  options.root = dir.path();
  QuonApp::ContentServer server(options);
  EXPECT_TRUE(server.Start());
  const std::string url = server.url(path);
  server.Stop();
  return url;
}

// Steps frames (1 ms apart in real time) until `done` holds; false after `maxFrames`
// frames when given, else after two minutes: a frame count alone fails on a loaded
// machine (a sanitizer build in a parallel suite), whose frames take longer.
inline bool StepUntil(Engine::Player& player, const std::function<bool()>& done, int maxFrames = -1) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (int i = 0; maxFrames < 0 ? std::chrono::steady_clock::now() < deadline : i < maxFrames; ++i) {
    if (done()) return true;
    player.Step(1.0f / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Some bytes whose every position differs from its neighbours, so a shifted or cut copy
// never compares equal.
inline std::string Pattern(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131) ^ (i >> 8));
  return out;
}

inline std::string ReadFile(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// Names in a folder, for checking that no temporary file was left behind.
inline std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace QuonHttpTest
