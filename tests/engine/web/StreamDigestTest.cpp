// The streamed MD5 against a one-shot digest of the same bytes: in the caller's thread
// and with part of the stream handed to a pool, across the hand-over point, after a restart.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

#include "engine/core/WorkerPool.h"
#include "engine/web/StreamDigest.h"

namespace {

std::vector<uint8_t> OneShot(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> md(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), md.data(), &length, EVP_md5(), nullptr);
  md.resize(length);
  return md;
}

std::vector<uint8_t> Random(size_t size) {
  std::mt19937 rng(static_cast<unsigned>(size));
  std::vector<uint8_t> v(size);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

void Feed(Engine::StreamDigest& digest, const std::vector<uint8_t>& data, size_t piece) {
  for (size_t at = 0; at < data.size(); at += piece) digest.Add(data.data() + at, std::min(piece, data.size() - at));
}

}  // namespace

TEST(StreamDigest, EqualsTheDigestOfTheWholeStream) {
  Engine::WorkerPool pool(3);
  struct Case {
    size_t size;
    size_t piece;
  };
  const Case cases[] = {
      {0, 1},                 // nothing added
      {1000, 7},              // many tiny pieces
      {1 << 20, 1 << 20},     // one piece
      {(1 << 20) + 1, 4096},  // a last piece of one byte
      {3 << 20, 512 << 10},   // pieces as large as a transfer's reads
      {40 << 20, 64 << 10},   // more than may wait queued at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const auto data = Random(c.size);
    for (Engine::WorkerPool* helper : {static_cast<Engine::WorkerPool*>(nullptr), &pool}) {
      Engine::StreamDigest digest(helper);
      Feed(digest, data, c.piece);
      EXPECT_EQ(digest.FinishNow(), OneShot(data)) << (helper ? "with a pool" : "inline");
    }
  }
}

TEST(StreamDigest, RestartForgetsWhatCameBefore) {
  Engine::WorkerPool pool(2);
  const auto before = Random(5 << 20);
  const auto after = Random(2 << 20);
  Engine::StreamDigest digest(&pool);
  Feed(digest, before, 300000);
  digest.Restart();
  Feed(digest, after, 300000);
  EXPECT_EQ(digest.FinishNow(), OneShot(after));
}
