#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Publisher signatures of patch packages: Ed25519 over a short text naming the
// package's content version, the version it was made from and the SHA-256 of its
// bytes, so that a signed package can be neither served as another version nor applied
// on top of another one. The patch list carries the signature as the entry's
// "signature" (hex); a client built with publisher keys refuses a package without a
// valid one. Content lists are signed the same way, over a text of their own.
class PatchSignature {
 public:
  // Incremental SHA-256.
  class Sha256 {
   public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Update(const uint8_t* data, size_t length);
    // Lower-case hex of the digest.
    std::string FinalHex();

   private:
    struct Context;
    std::unique_ptr<Context> ctx_;
  };

  // The text that is signed for the package of `version` made from `fromVersion`.
  static std::string Message(int32_t version, int32_t fromVersion, const std::string& sha256Hex);
  // The text that is signed for a content list whose bytes have this SHA-256.
  static std::string ContentListMessage(const std::string& sha256Hex);
  // The hex signature of `message` by an Ed25519 private key in PEM; none with the
  // reason in `error`.
  static std::optional<std::string> Sign(const std::string& privateKeyPem, const std::string& message,
                                         std::string& error);
  // The hex of the raw public key that belongs to a private key in PEM (the form the
  // PATCH_PUBLIC_KEY setting takes).
  static std::optional<std::string> PublicKeyHex(const std::string& privateKeyPem, std::string& error);
  // True when `signatureHex` is a signature of `message` by one of `keysHex`.
  static bool Verify(const std::vector<std::string>& keysHex, const std::string& message,
                     const std::string& signatureHex);

  // Content lists are signed by a first line "#signature " + hex signature + CR LF over
  // the bytes after it. The line has no ",", so readers that do not check it skip it
  // as they skip any line of fewer than two fields.
  static constexpr const char* CONTENT_LIST_SIGNATURE = "#signature ";
  // `listText` with its signature line put first (a line already there is replaced);
  // none with the reason in `error`.
  static std::optional<std::string> SignContentList(const std::string& privateKeyPem, const std::string& listText,
                                                    std::string& error);
  // The list after its signature line when that line is a valid signature by one of
  // `keysHex` of the rest; none with the reason in `error` ("not signed", "bad signature").
  static std::optional<std::string> VerifiedContentList(const std::vector<std::string>& keysHex,
                                                        const std::string& listText, std::string& error);

  // The keys this client accepts: the PATCH_PUBLIC_KEY setting (hex keys separated by
  // spaces or commas) unless tests have set others. Empty: packages are not checked.
  static std::vector<std::string> PublisherKeys();
  // Replaces the build's keys (same form); none restores them. Main thread.
  static void SetPublisherKeysForTests(std::optional<std::string> keys);
};
