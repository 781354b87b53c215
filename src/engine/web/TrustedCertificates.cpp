/*
 * Keeps one process-wide list of parsed certificates and adds them to the store of an SSL context
 * on request. AddFile fills the list from PEM files, and AddTo hands its content at that moment to
 * one context, so a context filled earlier does not see later additions. One mutex guards the
 * list.
 */
#include "TrustedCertificates.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace Engine {
namespace {

struct CertificateFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Certificate = std::unique_ptr<X509, CertificateFree>;

std::mutex g_mutex;
std::vector<Certificate> g_certificates;

}  // namespace

std::string TrustedCertificates::AddFile(const std::string& path) {
  std::error_code ec;
  // Not a pipe or a device, whose reading would never end.
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec))
    return path + " is not a regular file";
  std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(path.c_str(), "r"), BIO_free);
  if (!in) return "cannot read " + path;
  // Collected locally first, so the file is parsed without holding the lock.
  std::vector<Certificate> read;
  while (X509* cert = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) read.emplace_back(cert);
  ERR_clear_error();  // the end of the file reads as an error
  if (read.empty()) return path + " holds no PEM certificate";
  std::lock_guard lock(g_mutex);
  for (auto& cert : read) g_certificates.push_back(std::move(cert));
  return "";
}

void TrustedCertificates::Clear() {
  std::lock_guard lock(g_mutex);
  g_certificates.clear();
}

bool TrustedCertificates::empty() {
  std::lock_guard lock(g_mutex);
  return g_certificates.empty();
}

void TrustedCertificates::AddTo(void* sslContext) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  if (!store) return;
  std::lock_guard lock(g_mutex);
  // The store takes its own reference to each certificate, so a later Clear leaves contexts
  // already filled intact.
  for (const auto& cert : g_certificates) X509_STORE_add_cert(store, cert.get());  // a duplicate is refused, harmlessly
  // SSL_get_error consults this thread's error queue, where a leftover entry could make a later
  // TLS call look failed.
  ERR_clear_error();
}

}  // namespace Engine
