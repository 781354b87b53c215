#pragma once
// Publisher keys for the signed-package tests, made at test time (link OpenSSL::Crypto).
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>
#include <string>

namespace QuonTest {

// A new Ed25519 private key in PEM.
inline std::string NewSigningKey() {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  BIO* bio = BIO_new(BIO_s_mem());
  const bool written = key && bio && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  char* data = nullptr;
  const long length = written ? BIO_get_mem_data(bio, &data) : 0;
  std::string pem = written ? std::string(data, static_cast<size_t>(length)) : std::string();
  BIO_free(bio);
  EVP_PKEY_free(key);
  if (pem.empty()) throw std::runtime_error("cannot make a signing key");
  return pem;
}

}  // namespace QuonTest
