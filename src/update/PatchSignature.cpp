/*
 * Signs and verifies short texts with Ed25519 through OpenSSL, and hashes the data those texts
 * vouch for. Message and ContentListMessage build the exact bytes that Sign and Verify work on, so
 * signer and client must build them identically. Content lists carry their signature in a first
 * line: SignContentList writes it over the hash of the rest, and VerifiedContentList splits it off
 * and checks it. PublisherKeys supplies the hex keys for verification, from the build setting or a
 * test override.
 */
#include "PatchSignature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "QuonSettings.h"

namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

// Two digits per byte, high half first: the byte 0xAF becomes "af".
std::string Hex(const uint8_t* data, size_t length) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 15];
  }
  return out;
}

// Both letter cases are accepted although Hex writes lower case; -1 marks a character that is not
// a hex digit.
int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// None unless `text` is exactly `length` bytes of hex.
std::optional<std::vector<uint8_t>> Unhex(const std::string& text, size_t length) {
  // `length` counts bytes, not characters: a 64-byte signature must be 128 characters and a
  // 32-byte key 64. Checking it first also keeps the indexing below in range.
  if (text.size() != length * 2) return std::nullopt;
  std::vector<uint8_t> out(length);
  for (size_t i = 0; i < length; ++i) {
    const int hi = Nibble(text[2 * i]), lo = Nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "a7" the halves are 10 and 7, giving 10 * 16 + 7 = 167.
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return out;
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

// Returns an owned key, or null with the reason in `error`; on success `error` is left as it was.
// The BIO reads straight from `pem` without copying it, so it must not outlive that text.
Pkey ReadPrivateKey(const std::string& pem, std::string& error) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) {
    error = "not a PEM private key";
  } else if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
    error = "not an Ed25519 key";
    // PEM can hold other key types that parse correctly; dropping them here lets the callers rely
    // on the 32-byte key and 64-byte signature sizes.
    key.reset();
  }
  return key;
}

// None means no override, while an empty text is an override that supplies no keys at all.
std::optional<std::string>& TestKeys() {
  static std::optional<std::string> keys;
  return keys;
}

}  // namespace

struct PatchSignature::Sha256::Context {
  MdCtx ctx{EVP_MD_CTX_new()};
};

PatchSignature::Sha256::Sha256() : ctx_(std::make_unique<Context>()) {
  if (!ctx_->ctx || EVP_DigestInit_ex(ctx_->ctx.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256: init failed");
  }
}

// Defined here, where Context is a complete type; the unique_ptr in the header could not delete it
// otherwise.
PatchSignature::Sha256::~Sha256() = default;

void PatchSignature::Sha256::Update(const uint8_t* data, size_t length) {
  // An empty input is skipped, so `data` may be null when `length` is 0.
  if (length > 0 && EVP_DigestUpdate(ctx_->ctx.get(), data, length) != 1) {
    throw std::runtime_error("SHA-256: update failed");
  }
}

std::string PatchSignature::Sha256::FinalHex() {
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx_->ctx.get(), digest, &n) != 1) throw std::runtime_error("SHA-256: final failed");
  // A finished digest context takes no more data until it is initialised again; this lets the same
  // object hash another input.
  EVP_DigestInit_ex(ctx_->ctx.get(), EVP_sha256(), nullptr);
  return Hex(digest, n);
}

// For version 12 made from 10 the lines are "quon patch package", "version 12", "from 10" and
// "sha256 " with the hash, each ended by a line feed. Changing any byte, even the case of the
// hash, invalidates existing signatures. The first line differs from that of ContentListMessage,
// so a signature of one kind does not fit the other.
std::string PatchSignature::Message(int32_t version, int32_t fromVersion, const std::string& sha256Hex) {
  return "quon patch package\nversion " + std::to_string(version) + "\nfrom " + std::to_string(fromVersion) +
         "\nsha256 " + sha256Hex + "\n";
}

std::string PatchSignature::ContentListMessage(const std::string& sha256Hex) {
  return "quon content list\nsha256 " + sha256Hex + "\n";
}

std::optional<std::string> PatchSignature::Sign(const std::string& privateKeyPem, const std::string& message,
                                                std::string& error) {
  Pkey key = ReadPrivateKey(privateKeyPem, error);
  if (!key) return std::nullopt;
  MdCtx ctx(EVP_MD_CTX_new());
  uint8_t signature[kSignatureBytes];
  size_t length = sizeof signature;
  // The digest argument is null because Ed25519 does its own hashing; OpenSSL supports it only
  // through the one-shot call, not through incremental updates. `length` goes in as the buffer's
  // capacity and comes back as the size written.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), signature, &length, reinterpret_cast<const uint8_t*>(message.data()), message.size()) !=
          1) {
    error = "signing failed";
    return std::nullopt;
  }
  return Hex(signature, length);
}

std::optional<std::string> PatchSignature::PublicKeyHex(const std::string& privateKeyPem, std::string& error) {
  Pkey key = ReadPrivateKey(privateKeyPem, error);
  if (!key) return std::nullopt;
  uint8_t raw[kKeyBytes];
  size_t length = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key.get(), raw, &length) != 1 || length != kKeyBytes) {
    error = "cannot read the public key";
    return std::nullopt;
  }
  return Hex(raw, length);
}

bool PatchSignature::Verify(const std::vector<std::string>& keysHex, const std::string& message,
                            const std::string& signatureHex) {
  const auto signature = Unhex(signatureHex, kSignatureBytes);
  if (!signature) return false;
  for (const std::string& hex : keysHex) {
    const auto raw = Unhex(hex, kKeyBytes);
    // A malformed key is passed over rather than failing the check, so the remaining keys still
    // count. One match is enough; an empty key list gives false.
    if (!raw) continue;
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
    MdCtx ctx(EVP_MD_CTX_new());
    if (key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
        EVP_DigestVerify(ctx.get(), signature->data(), signature->size(),
                         reinterpret_cast<const uint8_t*>(message.data()), message.size()) == 1) {
      return true;
    }
  }
  return false;
}

namespace {

std::string Sha256Hex(const std::string& text) {
  PatchSignature::Sha256 sha;
  sha.Update(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return sha.FinalHex();
}

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::optional<std::string> PatchSignature::SignContentList(const std::string& privateKeyPem,
                                                           const std::string& listText, std::string& error) {
  std::string body = listText;
  // The old signature line is cut off first, so signing a list again signs the same body. A
  // signature line without CR LF leaves an empty body.
  if (body.starts_with(CONTENT_LIST_SIGNATURE)) {
    const size_t end = body.find(kLineEnd);
    body = end == std::string::npos ? std::string() : body.substr(end + kLineEnd.size());
  }
  auto signature = Sign(privateKeyPem, ContentListMessage(Sha256Hex(body)), error);
  if (!signature) return std::nullopt;
  return CONTENT_LIST_SIGNATURE + *signature + std::string(kLineEnd) + body;
}

std::optional<std::string> PatchSignature::VerifiedContentList(const std::vector<std::string>& keysHex,
                                                               const std::string& listText, std::string& error) {
  const size_t end = listText.find(kLineEnd);
  if (!listText.starts_with(CONTENT_LIST_SIGNATURE) || end == std::string::npos) {
    error = "not signed";
    return std::nullopt;
  }
  const size_t prefix = std::string_view(CONTENT_LIST_SIGNATURE).size();
  // The prefix is 11 characters, so with a valid 128-digit signature `end` is 139. A longer or
  // shorter line fails in Verify.
  const std::string signature = listText.substr(prefix, end - prefix);
  std::string body = listText.substr(end + kLineEnd.size());
  if (!Verify(keysHex, ContentListMessage(Sha256Hex(body)), signature)) {
    error = "bad signature";
    return std::nullopt;
  }
  return body;
}

std::vector<std::string> PatchSignature::PublisherKeys() {
  const std::string text = TestKeys() ? *TestKeys() : std::string(QuonSettings::PATCH_PUBLIC_KEY);
  std::vector<std::string> keys;
  size_t start = 0;
  while (start < text.size()) {
    // For "k1, k2" the pieces are "k1", an empty one between comma and space that is dropped, and
    // "k2". A missing separator becomes the text's end, and `end + 1` then stops the loop.
    const size_t end = std::min(text.find_first_of(" ,\t\n", start), text.size());
    if (end > start) keys.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return keys;
}

void PatchSignature::SetPublisherKeysForTests(std::optional<std::string> keys) { TestKeys() = std::move(keys); }
