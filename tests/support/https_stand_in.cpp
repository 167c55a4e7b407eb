/*
 * Makes a certificate authority and a server certificate signed by it, writes the authority's
 * certificate to disk for clients to trust, and serves HTTPS on a loopback port. The constructor
 * prepares keys and server, start() binds and serves on a separate thread, and stop(), also called
 * by the destructor, ends that thread. Handlers blocked in hold() share a mutex and a flag with
 * stop(), which wakes them before it waits for the server.
 */
#include "support/https_stand_in.h"

#include <cstdio>
#include <stdexcept>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tradevane::test {

namespace {

// The free function is part of the type, so the smart pointers below need not store it.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("cannot make a certificate extension");
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

// Without an issuer the certificate is signed with its own key and marked as an authority; with
// one it becomes a server certificate.
CertPtr makeCert(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, long serial) {
  CertPtr cert(X509_new());
  // The field counts from zero: 2 means version 3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, so a small clock difference does no harm, until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert.get();
  if (!issuer) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // Clients compare the address they connect to with this list, so the IP used by url() must be
    // in it.
    addExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  // Signing comes last because the signature covers every field set above.
  if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) throw std::runtime_error("cannot sign");
  return cert;
}

}  // namespace

HttpsStandIn::HttpsStandIn(const std::filesystem::path& folder) : caFile_(folder / "ca.pem") {
  KeyPtr caKey(EVP_EC_gen("P-256"));
  KeyPtr serverKey(EVP_EC_gen("P-256"));
  if (!caKey || !serverKey) throw std::runtime_error("cannot make test keys");
  CertPtr ca = makeCert("Tradevane Test CA", caKey.get(), nullptr, nullptr, 1);
  CertPtr cert = makeCert("127.0.0.1", serverKey.get(), ca.get(), caKey.get(), 2);
  FILE* out = std::fopen(caFile_.c_str(), "w");
  if (!out) throw std::runtime_error("cannot write " + caFile_.string());
  PEM_write_X509(out, ca.get());
  std::fclose(out);
  // The server keeps its own references to the certificate and key.
  server_ = std::make_unique<httplib::SSLServer>(cert.get(), serverKey.get());
  if (!server_->is_valid()) throw std::runtime_error("the HTTPS stand-in cannot start");
}

HttpsStandIn::~HttpsStandIn() { stop(); }

httplib::SSLServer& HttpsStandIn::server() { return *server_; }

void HttpsStandIn::start() {
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the HTTPS stand-in cannot bind");
  // listen_after_bind() blocks until the server stops, hence the thread.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpsStandIn::stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so hold() cannot miss it between testing the flag and going to sleep.
    stopping_ = true;
  }
  released_.notify_all();
  // False before start() and after a first stop(), so repeated calls do nothing here.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string HttpsStandIn::url() const { return "https://127.0.0.1:" + std::to_string(port_); }

void HttpsStandIn::hold(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  // Returns at once if stopping has already begun.
  released_.wait_for(lock, time, [this] { return stopping_; });
}

}  // namespace tradevane::test
