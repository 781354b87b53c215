/*
 * Wraps an OpenSSL digest context: the constructor readies it, Update feeds it, and Final takes
 * the digest and readies it for the next message.
 */
#include "MD5.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace QuonCore {

struct MD5::Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Also runs when the MD5 constructor throws, since ctx_ is already built by then; freeing null
  // is allowed.
  ~Context() { EVP_MD_CTX_free(ctx); }
};

MD5::MD5() : ctx_(std::make_unique<Context>()) {
  if (!ctx_->ctx || EVP_DigestInit_ex(ctx_->ctx, EVP_md5(), nullptr) != 1) throw std::runtime_error("MD5: init failed");
}

MD5::~MD5() = default;

void MD5::Update(const uint8_t* data, size_t length) {
  // An empty vector may give a null pointer, which therefore is not passed on.
  if (length == 0) return;
  if (EVP_DigestUpdate(ctx_->ctx, data, length) != 1) throw std::runtime_error("MD5: update failed");
}

std::vector<uint8_t> MD5::Final() {
  std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx_->ctx, digest.data(), &n) != 1) throw std::runtime_error("MD5: final failed");
  // Cuts the buffer from OpenSSL's largest digest size to the 16 bytes written.
  digest.resize(n);
  EVP_DigestInit_ex(ctx_->ctx, EVP_md5(), nullptr);
  return digest;
}

std::vector<uint8_t> MD5::Compute(const uint8_t* data, size_t length) {
  MD5 md5;
  md5.Update(data, length);
  return md5.Final();
}

std::string MD5::ToHex(const std::vector<uint8_t>& digest, bool upperCase) {
  const char* hex = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (uint8_t b : digest) {
    // High half first: 0xAF becomes "af".
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

}  // namespace QuonCore
