#pragma once
#include <string>

namespace Engine {

// Certificate authorities trusted by the engine's web requests besides the system's own
// store, such as a studio's development certificate. Peers are always verified, host
// names included; this only widens who may vouch for them. Thread-safe; requests
// started after a change use it.
class TrustedCertificates {
 public:
  // Adds every PEM certificate of `path`. "" on success, else why nothing was added.
  static std::string AddFile(const std::string& path);
  static void Clear();
  static bool empty();
  // Adds the certificates to the store of an OpenSSL SSL_CTX (a libcurl SSL context
  // callback's argument).
  static void AddTo(void* sslContext);
};

}  // namespace Engine
